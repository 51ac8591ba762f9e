/*
 * Decodes a whole audio file into two callbacks. streamAudio picks a per-format function from
 * FormatOfPath. Each function opens its reader and checks the channel count and rate. It then
 * calls begin once, with a frame estimate from the probe, and hands every decoded frame to add as
 * mono, left and right. WAV and AIFF share StreamPCM over PcmFile. FLAC scales integer samples by
 * bit depth, Vorbis reads planar floats, and MP3 reads interleaved 16-bit stereo bytes. Converted
 * formats are first transcoded to a WAV and then go through the WAV path.
 */
#include "services/analysis/stream.h"

#include <cmath>
#include <vector>

#include "services/analysis/audio_file.h"
#include "services/analysis/flac_reader.h"
#include "services/analysis/mp3_reader.h"
#include "services/analysis/pcm_file.h"
#include "services/analysis/probe.h"
#include "services/analysis/transcode.h"
#include "services/analysis/vorbis_reader.h"
#include "base/textfmt.h"

namespace mt::analysis {

int64_t estimateFrames(const std::string& path, int sample_rate) {
  if (sample_rate <= 0) return 0;
  auto p = ProbeInfo(path);
  if (!p || p->TotalDuration <= 0) return 0;
  // The cast truncates toward zero: 2.5 s at 44,100 Hz gives 110,250 frames.
  return int64_t(p->TotalDuration * double(sample_rate));
}

namespace {

// Frames per PCM buffer, so the buffer holds this many frames times the channel count of doubles;
// it is also the Vorbis request size.
constexpr size_t kFramesPerRead = 65'536;
// At four bytes per stereo frame, one read holds at most 2,048 frames.
constexpr size_t kMp3ReadBytes = 8'192;

// One frame of doubles: mono in double precision, then the first two.
inline void AddFrame(const StreamAdd& add, const double* v, size_t ch) {
  // The caller must pass ch ≥ 1. For two or more channels the mean is taken in double precision,
  // so stereo 0.5 and −0.25 give mono 0.125.
  if (ch == 1) {
    add(float(v[0]), 0.0f, 0.0f);
    return;
  }
  double sum = 0;
  for (size_t c = 0; c < ch; ++c) sum += v[c];
  add(float(sum / double(ch)), float(v[0]), float(v[1]));
}

Result<void> StreamPCM(const std::string& path, PcmContainer container, const StreamBegin& begin,
                       const StreamAdd& add) {
  auto opened = PcmFile::Open(path, container);
  if (!opened) return Fail(opened.error());
  PcmFile& pf = **opened;
  const PcmHeader& h = pf.Header();
  int channels = h.channels;
  int rate = h.sample_rate;
  // A header with no bit depth is reported as 16 bits.
  const int bits = h.bits == 0 ? 16 : h.bits;
  // Only WAV falls back to 1 channel and 44,100 Hz, so a WAV with a zeroed or unreadable format
  // still streams. AIFF with no channels or rate is refused before begin.
  if (container == PcmContainer::kWAV) {
    if (channels == 0) channels = 1;
    if (rate == 0) rate = 44'100;
  } else if (channels == 0 || rate <= 0 || (h.parsed && !h.encoding_known)) {
    // An AIFF-C codec we do not read is refused like a missing format,
    // rather than streamed as noise.
    return Fail("invalid audio format");
  }
  // The reader is given the possibly defaulted channel count before the first read.
  pf.OverrideChannels(channels);
  begin(channels, rate, bits, estimateFrames(path, rate));
  const size_t ch = size_t(channels);
  std::vector<double> buf(ch * kFramesPerRead);
  for (;;) {
    const PcmRead r = pf.Read(buf.data(), buf.size());
    // Integer division drops any trailing samples that do not fill a whole frame.
    const size_t frames = r.filled / ch;
    // Frames are handed on before the end state is checked, so the frames read just before an
    // error or the end are still delivered.
    for (size_t f = 0; f < frames; ++f) AddFrame(add, &buf[f * ch], ch);
    if (r.end == ReadEnd::kError) return Fail(r.error);
    // Zero samples filled also ends the stream, so a read that yields nothing without reporting an
    // end cannot loop forever.
    if (r.end == ReadEnd::kEnd || r.filled == 0) return {};
  }
}

Result<void> streamWAVAudio(const std::string& path, const StreamBegin& begin, const StreamAdd& add) {
  return StreamPCM(path, PcmContainer::kWAV, begin, add);
}

Result<void> streamAIFFAudio(const std::string& path, const StreamBegin& begin, const StreamAdd& add) {
  return StreamPCM(path, PcmContainer::kAIFF, begin, add);
}

Result<void> streamFLACAudio(const std::string& path, const StreamBegin& begin, const StreamAdd& add) {
  auto fr = FlacReader::Open(path);
  if (!fr) return Fail(Errorf("flac open: %w", fr.error()));
  FlacReader& reader = **fr;
  if (reader.Channels() == 0 || reader.SampleRate() == 0) return Fail("invalid audio format");
  const int bits = reader.BitsPerSample();
  begin(reader.Channels(), reader.SampleRate(), bits, estimateFrames(path, reader.SampleRate()));
  // 2^−(bits−1) maps full-scale integers to ±1: at 16 bits the scale is 1/32768, so 16384 becomes
  // 0.5.
  const double scale = std::ldexp(1.0, -(bits - 1));
  const size_t ch = size_t(reader.Channels());
  std::vector<int32_t> frame;
  std::vector<double> v(ch);
  for (;;) {
    Error err;
    const FlacReader::Next next = reader.NextFrame(frame, err);
    if (next == FlacReader::Next::kEnd) return {};
    if (next == FlacReader::Next::kError) return Fail(err);
    // frame holds interleaved samples, so its size divided by ch gives the frame count.
    const size_t frames = frame.size() / ch;
    for (size_t f = 0; f < frames; ++f) {
      for (size_t c = 0; c < ch; ++c) v[c] = double(frame[f * ch + c]) * scale;
      AddFrame(add, v.data(), ch);
    }
  }
}

Result<void> streamOGGAudio(const std::string& path, const StreamBegin& begin, const StreamAdd& add) {
  bool open_failed = false;
  auto vr = VorbisReader::Open(path, open_failed);
  // When open_failed is set, the open error is returned unwrapped; otherwise it is a decode
  // failure and gets the "ogg decode: " prefix.
  if (!vr) return Fail(open_failed ? vr.error() : Errorf("ogg decode: %w", vr.error()));
  VorbisReader& reader = **vr;
  if (reader.Channels() <= 0 || reader.SampleRate() <= 0) return Fail("invalid audio format");
  // Vorbis output is reported as 16 bits whatever the source was.
  begin(reader.Channels(), reader.SampleRate(), 16, estimateFrames(path, reader.SampleRate()));
  const int ch = reader.Channels();
  for (;;) {
    float** planes = nullptr;
    auto n = reader.Read(&planes, int(kFramesPerRead));
    if (!n) return Fail(n.error());
    if (*n == 0) return {};
    for (int f = 0; f < *n; ++f) {
      float sum = 0;
      for (int c = 0; c < ch; ++c) sum += planes[c][f];
      // The mean is summed in float here, unlike the double sum in AddFrame.
      const float mono = sum / float(ch);
      if (ch == 1) {
        add(mono, 0.0f, 0.0f);
      } else {
        add(mono, planes[0][f], planes[1][f]);
      }
    }
  }
}

Result<void> streamMP3Audio(const std::string& path, const StreamBegin& begin, const StreamAdd& add) {
  bool open_failed = false;
  auto mr = Mp3Reader::Open(path, open_failed);
  if (!mr) return Fail(open_failed ? mr.error() : Errorf("mp3 decode: %w", mr.error()));
  Mp3Reader& reader = **mr;
  if (reader.SampleRate() <= 0) return Fail("invalid audio format");
  // MP3 output is always reported as two channels, matching the four-byte frames parsed below.
  begin(2, reader.SampleRate(), 16, estimateFrames(path, reader.SampleRate()));
  unsigned char buf[kMp3ReadBytes];
  constexpr float kScale = 1.0f / 32768.0f;
  for (;;) {
    const Mp3Reader::Chunk c = reader.Read(buf, sizeof buf);
    // i + 3 < c.bytes takes only complete four-byte frames from the chunk.
    for (size_t i = 0; i + 3 < c.bytes; i += 4) {
      // Little-endian: bytes 0x00, 0x40 give 16384, which scales to 0.5.
      const float l = float(int16_t(uint16_t(buf[i]) | uint16_t(buf[i + 1] << 8))) * kScale;
      const float r = float(int16_t(uint16_t(buf[i + 2]) | uint16_t(buf[i + 3] << 8))) * kScale;
      add((l + r) * 0.5f, l, r);
    }
    // Frames from a chunk that ends in an error are delivered before the failure is returned.
    if (c.end == Mp3Reader::End::kError) return Fail(c.error);
    if (c.end == Mp3Reader::End::kEnd) return {};
  }
}

}  // namespace

Result<void> streamAudio(const std::string& path, const StreamBegin& begin, const StreamAdd& add) {
  switch (FormatOfPath(path)) {
    case AudioFormat::kWAV: return streamWAVAudio(path, begin, add);
    case AudioFormat::kAIFF: return streamAIFFAudio(path, begin, add);
    case AudioFormat::kFLAC: return streamFLACAudio(path, begin, add);
    case AudioFormat::kOGG: return streamOGGAudio(path, begin, add);
    case AudioFormat::kMP3: return streamMP3Audio(path, begin, add);
    case AudioFormat::kConverted: {
      // wav is a local, so the transcoded file outlives the whole streaming call below.
      auto wav = transcodeToWAV(path);
      if (!wav) return Fail(wav.error());
      return streamWAVAudio(wav->Path(), begin, add);
    }
    case AudioFormat::kUnknown: break;
  }
  // kUnknown leaves the switch and falls through to the unsupported-extension error.
  return Fail(UnsupportedExtension(path));
}

}  // namespace mt::analysis
