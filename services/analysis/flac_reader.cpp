/*
 * Wraps a libFLAC stream decoder so a caller can open a FLAC file, read its stream information,
 * then pull one decoded frame per call. Open checks the first bytes, hands the FILE to the decoder
 * and processes metadata until STREAMINFO has been seen. The decoder's three callbacks write into
 * a shared Impl, which NextFrame resets before each process_single and reads afterwards. decoded_
 * counts samples per channel, so a stream that ends before its declared total becomes an error.
 */
#include "services/analysis/flac_reader.h"

#include <FLAC/stream_decoder.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/textfmt.h"

namespace mt::analysis {

struct FlacReader::Impl {
  FLAC__StreamDecoder* dec = nullptr;
  bool have_info = false;
  FLAC__StreamMetadata_StreamInfo info{};
  // The frame of the last process_single.
  bool got_frame = false;
  int frame_channels = 0;
  // Points at the caller's vector only while NextFrame's process_single runs; when it is null,
  // OnWrite records the frame without copying samples.
  std::vector<int32_t>* out = nullptr;
  // OnError sets failed; error_status keeps the first status since failed was last cleared, so the
  // reason reported is the earliest one in a call.
  bool failed = false;
  FLAC__StreamDecoderErrorStatus error_status{};

  ~Impl() {
    if (dec != nullptr) {
      FLAC__stream_decoder_finish(dec);  // closes the FILE
      FLAC__stream_decoder_delete(dec);
    }
  }
};

namespace {

// libFLAC hands over one array per channel; they are interleaved with position i, channel c at
// i*ch+c. For example, stereo with blocksize 4 gives 8 values L0 R0 L1 R1 and so on. The vector is
// resized to exactly ch*blocksize, so a shorter last frame shrinks it.
FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* client) {
  auto* impl = static_cast<FlacReader::Impl*>(client);
  impl->got_frame = true;
  const unsigned ch = frame->header.channels;
  const unsigned n = frame->header.blocksize;
  impl->frame_channels = int(ch);
  if (impl->out != nullptr) {
    std::vector<int32_t>& out = *impl->out;
    out.resize(size_t(ch) * n);
    for (unsigned i = 0; i < n; ++i) {
      for (unsigned c = 0; c < ch; ++c) out[size_t(i) * ch + c] = buffer[c][i];
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* md, void* client) {
  auto* impl = static_cast<FlacReader::Impl*>(client);
  // Only the first STREAMINFO is kept; a later one cannot change the format that Open reads.
  if (md->type == FLAC__METADATA_TYPE_STREAMINFO && !impl->have_info) {
    impl->have_info = true;
    impl->info = md->data.stream_info;
  }
}

void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
  auto* impl = static_cast<FlacReader::Impl*>(client);
  if (!impl->failed) impl->error_status = status;
  impl->failed = true;
}

}  // namespace

Result<std::unique_ptr<FlacReader>> FlacReader::Open(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Fail(PathError("open", path, errno));
  // libFLAC would hunt through a file of any content for a frame sync;
  // only a FLAC signature (or an ID3 tag in front of one) is worth that.
  char magic[4] = {};
  const size_t got = std::fread(magic, 1, 4, f);
  // Only three bytes are compared for ID3, so any fourth byte passes.
  if (got < 4 || (std::memcmp(magic, "fLaC", 4) != 0 && std::memcmp(magic, "ID3", 3) != 0)) {
    std::fclose(f);
    return Fail("invalid FLAC signature; expected \"fLaC\"");
  }
  // The decoder must see the file from its first byte, signature included.
  std::rewind(f);

  std::unique_ptr<FlacReader> r(new FlacReader());
  r->impl_ = std::make_unique<Impl>();
  Impl& impl = *r->impl_;
  impl.dec = FLAC__stream_decoder_new();
  if (impl.dec == nullptr) {
    std::fclose(f);
    return Fail("out of memory");
  }
  const FLAC__StreamDecoderInitStatus st =
      FLAC__stream_decoder_init_FILE(impl.dec, f, OnWrite, OnMetadata, OnError, &impl);
  if (st != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    std::fclose(f);
    return Fail(FLAC__StreamDecoderInitStatusString[st]);
  }
  // No fclose here: the FILE now belongs to the initialised decoder, and dropping r runs ~Impl,
  // which closes it.
  if (!FLAC__stream_decoder_process_until_end_of_metadata(impl.dec) || !impl.have_info) {
    return Fail("invalid FLAC stream: no stream information");
  }
  impl.failed = false;
  r->channels_ = int(impl.info.channels);
  r->sample_rate_ = int(impl.info.sample_rate);
  r->bits_ = int(impl.info.bits_per_sample);
  r->total_samples_ = impl.info.total_samples;
  return r;
}

FlacReader::~FlacReader() = default;

FlacReader::Next FlacReader::NextFrame(std::vector<int32_t>& interleaved, Error& error) {
  Impl& impl = *impl_;
  for (;;) {
    // out is set only around process_single, and got_frame and failed are cleared first, so all
    // three describe this call alone.
    impl.out = &interleaved;
    impl.got_frame = false;
    impl.failed = false;
    const bool ok = FLAC__stream_decoder_process_single(impl.dec);
    impl.out = nullptr;
    // A callback error takes precedence over the return value and reports libFLAC's error status
    // instead of the decoder state.
    if (impl.failed) {
      error = Error(Sprintf("flac frame: %s", FLAC__StreamDecoderErrorStatusString[impl.error_status]));
      return Next::kError;
    }
    if (!ok) {
      const FLAC__StreamDecoderState s = FLAC__stream_decoder_get_state(impl.dec);
      error = Error(Sprintf("flac frame: %s", FLAC__StreamDecoderStateString[s]));
      return Next::kError;
    }
    // process_single may consume a metadata block without yielding a frame; only a real frame
    // leaves the loop.
    if (impl.got_frame) break;
    if (FLAC__stream_decoder_get_state(impl.dec) == FLAC__STREAM_DECODER_END_OF_STREAM) {
      // libFLAC drops a frame cut off by the end of the file without a word;
      // a stream shorter than its declared length was truncated.
      if (total_samples_ > 0 && decoded_ < total_samples_) {
        error = Error("flac frame: unexpected EOF");
        return Next::kError;
      }
      return Next::kEnd;
    }
    // Anything else (a stray metadata block) consumed input: go on.
  }
  if (impl.frame_channels != channels_) {
    error = Errorf("flac frame: %d channels in a stream of %d", impl.frame_channels, channels_);
    return Next::kError;
  }
  // interleaved holds channels × blocksize values, so dividing by the channel count gives samples
  // per channel; for example, 8192 values in stereo add 4096. The guard avoids dividing by zero.
  decoded_ += interleaved.size() / size_t(channels_ > 0 ? channels_ : 1);
  return Next::kFrame;
}

}  // namespace mt::analysis
