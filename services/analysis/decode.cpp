/*
 * Decode picks a decoder by extension. Each decoder opens its reader, records the format facts,
 * and folds channels to mono as it reads. It stops after the read that crosses kSampleCap. Finish
 * then derives Duration from the mono count and has fillTotals take the whole-file length and
 * bitrate from ProbeInfo or from fallbacks. The M4A family is converted to a temporary WAV and
 * decoded through the WAV path, with its format and bitrate then set from the original file.
 */
#include "services/analysis/decode.h"

#include <algorithm>
#include <cmath>

#include "base/textfmt.h"
#include "services/analysis/flac_reader.h"
#include "services/analysis/mp3_reader.h"
#include "services/analysis/pcm_file.h"
#include "services/analysis/probe.h"
#include "services/analysis/transcode.h"
#include "services/analysis/vorbis_reader.h"

namespace mt::analysis {

// Values left over after the last whole frame are dropped: {1, 3, 5, 7, 9} with two channels gives
// {2, 6}.
std::vector<double> toMono(const std::vector<double>& interleaved, int channels) {
  if (channels <= 1) return interleaved;
  const size_t frames = interleaved.size() / size_t(channels);
  std::vector<double> mono(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[f * size_t(channels) + size_t(c)];
    mono[f] = sum / channels;
  }
  return mono;
}

void fillTotals(Decoded& d, const std::string& path) {
  // A failed probe, or one without a positive length, is ignored; its bitrate is taken only when
  // positive.
  if (auto p = ProbeInfo(path); p && p->TotalDuration > 0) {
    d.TotalDuration = p->TotalDuration;
    if (p->Bitrate > 0) d.Bitrate = p->Bitrate;
  }
  // Without a probe the total is the decoded length, which may be capped.
  if (d.TotalDuration <= 0) d.TotalDuration = d.Duration;
  if (d.Bitrate <= 0) {
    if (d.Format == "wav" || d.Format == "aiff") {
      // 44,100 × 16 × 2 = 1,411,200 bit/s, reported as 1411.
      d.Bitrate = pcmBitrate(d.SampleRate, d.BitDepth, d.Channels);
    } else {
      d.Bitrate = avgBitrate(path, d.TotalDuration);
    }
  }
}

namespace {

// Frames per read; the cap is checked only between reads, so up to one read of frames past it is
// kept.
constexpr int kFramesPerRead = 32'768;
// 8,192 bytes hold 4,096 16-bit values, which fold into at most 2,048 mono samples per read.
constexpr size_t kMp3ReadBytes = 8'192;

void Finish(Decoded& d, const std::string& path) {
  d.Duration = d.SampleRate > 0 ? double(d.Samples.size()) / double(d.SampleRate) : 0;
  fillTotals(d, path);
}

Result<Decoded> DecodePCM(const std::string& path, PcmContainer container) {
  const char* name = container == PcmContainer::kWAV ? "wav" : "aiff";
  auto opened = PcmFile::Open(path, container);
  if (!opened) return Fail(opened.error());
  PcmFile& pf = **opened;
  // Covers headers with no samples and compressed AIFF-C, among other cases.
  if (!pf.Valid()) return Fail(Sprintf("%s: invalid file", name));
  const PcmHeader& h = pf.Header();
  if (h.channels == 0) return Fail(Sprintf("%s: no channels", name));
  Decoded d;
  d.Format = name;
  d.SampleRate = h.sample_rate;
  d.Channels = h.channels;
  d.BitDepth = h.bits == 0 ? 16 : h.bits;
  const size_t ch = size_t(h.channels);
  // In frames per channel: 7,938,000 / 2 = 3,969,000 for stereo.
  const size_t frame_cap = size_t(kSampleCap) / ch;
  const int64_t width = (d.BitDepth + 7) / 8;
  // Reserves the smaller of the cap plus one read and the frames the data chunk can hold plus one,
  // so a short file doesn't reserve the full cap; width rounds bits up to bytes (24 → 3).
  d.Samples.reserve(size_t(std::min<int64_t>(int64_t(frame_cap) + kFramesPerRead, pf.AvailableDataBytes() / (width * int64_t(ch)) + 1)));
  std::vector<double> buf(ch * kFramesPerRead);
  for (;;) {
    // r.filled counts interleaved values; any value after the last whole frame is dropped.
    const PcmRead r = pf.Read(buf.data(), buf.size());
    const size_t frames = r.filled / ch;
    for (size_t f = 0; f < frames; ++f) {
      double sum = 0;
      for (size_t c = 0; c < ch; ++c) sum += buf[f * ch + c];
      d.Samples.push_back(ch == 1 ? sum : sum / double(ch));
    }
    // Stops when the cap is reached, when the reader reports anything but kMore, or when a read
    // brings nothing; a five-minute stereo file stops after 122 reads, at 3,997,696 frames.
    if (d.Samples.size() >= frame_cap || r.end != ReadEnd::kMore || r.filled == 0) break;
  }
  Finish(d, path);
  return d;
}

Result<Decoded> decodeWAV(const std::string& path) { return DecodePCM(path, PcmContainer::kWAV); }
Result<Decoded> decodeAIFF(const std::string& path) { return DecodePCM(path, PcmContainer::kAIFF); }

Result<Decoded> decodeFLAC(const std::string& path) {
  auto fr = FlacReader::Open(path);
  if (!fr) return Fail(Errorf("flac open: %w", fr.error()));
  FlacReader& reader = **fr;
  Decoded d;
  d.Format = "flac";
  d.SampleRate = reader.SampleRate();
  d.Channels = reader.Channels();
  d.BitDepth = reader.BitsPerSample();
  // 2^−(bits − 1): 1/32,768 for 16 bits, mapping integers into −1 to 1.
  const double scale = std::ldexp(1.0, -(d.BitDepth - 1));
  // Frames hold whole sample positions, so folding each frame as it comes
  // gives what folding the whole interleaved list would, at half the memory.
  const int ch = d.Channels < 1 ? 1 : d.Channels;
  // Counts interleaved values, so the cap covers all channels; the frame that crosses it is still
  // kept.
  int64_t values = 0;
  std::vector<double> interleaved;
  std::vector<int32_t> frame;
  // Per-frame errors go into a discarded Error; any result but kFrame ends the decoding with what
  // was read.
  Error ignored;
  while (values <= kSampleCap) {
    if (reader.NextFrame(frame, ignored) != FlacReader::Next::kFrame) break;
    interleaved.resize(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) interleaved[i] = double(frame[i]) * scale;
    values += int64_t(frame.size());
    if (ch == 1) {
      d.Samples.insert(d.Samples.end(), interleaved.begin(), interleaved.end());
    } else {
      const std::vector<double> mono = toMono(interleaved, ch);
      d.Samples.insert(d.Samples.end(), mono.begin(), mono.end());
    }
  }
  Finish(d, path);
  return d;
}

Result<Decoded> decodeOGG(const std::string& path) {
  bool open_failed = false;
  auto vr = VorbisReader::Open(path, open_failed);
  // When the file itself could not be opened, the reader's error is returned as it is; any other
  // failure gets the "ogg decode: " context.
  if (!vr) return Fail(open_failed ? vr.error() : Errorf("ogg decode: %w", vr.error()));
  VorbisReader& reader = **vr;
  if (reader.Channels() < 1) return Fail("ogg: no channels");
  Decoded d;
  d.Format = "ogg";
  d.SampleRate = reader.SampleRate();
  d.Channels = reader.Channels();
  d.BitDepth = 16;
  const size_t ch = size_t(d.Channels);
  const size_t frame_cap = size_t(kSampleCap) / ch;
  for (;;) {
    float** planes = nullptr;
    // The reader hands back planar floats, one array per channel, indexed planes[c][f].
    auto n = reader.Read(&planes, kFramesPerRead);
    // An error or an empty read ends the decoding with what was read.
    if (!n || *n <= 0) break;
    for (int f = 0; f < *n; ++f) {
      double sum = 0;
      for (size_t c = 0; c < ch; ++c) sum += double(planes[c][f]);
      d.Samples.push_back(ch == 1 ? sum : sum / double(ch));
    }
    if (d.Samples.size() >= frame_cap) break;
  }
  Finish(d, path);
  return d;
}

Result<Decoded> decodeMP3(const std::string& path) {
  bool open_failed = false;
  auto mr = Mp3Reader::Open(path, open_failed);
  if (!mr) return Fail(open_failed ? mr.error() : Errorf("mp3 decode: %w", mr.error()));
  Mp3Reader& reader = **mr;
  Decoded d;
  d.Format = "mp3";
  d.SampleRate = reader.SampleRate();
  // The reader's output is treated as interleaved stereo, so a mono MP3 also reports 2 channels.
  d.Channels = 2;
  d.BitDepth = 16;
  // Pairs are folded as they come (a read holds whole pairs); only a value
  // left over at the very end would be dropped, as in the fold at the end.
  int64_t values = 0;
  double pending = 0;
  bool has_pending = false;
  unsigned char buf[kMp3ReadBytes];
  for (;;) {
    const Mp3Reader::Chunk c = reader.Read(buf, sizeof buf);
    for (size_t i = 0; i + 1 < c.bytes; i += 2) {
      // Little-endian signed 16-bit values.
      const int16_t v = int16_t(uint16_t(buf[i]) | uint16_t(buf[i + 1] << 8));
      const double x = double(v) * (1.0 / 32768.0);
      if (has_pending) {
        // Every second value is averaged with the one held from before: −0.5 and 0.25 give −0.125.
        d.Samples.push_back((pending + x) * 0.5);
      } else {
        pending = x;
      }
      has_pending = !has_pending;
      ++values;
    }
    // The read that crosses 7,938,000 values adds at most 4,096 of them, that is, 2,048 mono
    // samples.
    if (values > kSampleCap || c.end != Mp3Reader::End::kMore) break;
  }
  Finish(d, path);
  return d;
}

Result<Decoded> decodeM4A(const std::string& path) {
  // The temporary WAV is read through wav->Path() while `wav` is still in scope.
  auto wav = transcodeToWAV(path);
  if (!wav) return Fail(wav.error());
  auto d = decodeWAV(wav->Path());
  if (!d) return Fail(Errorf("m4a decode: %w", d.error()));
  d->Format = "m4a";
  // The totals came from the temporary WAV, whose PCM bitrate would describe the converted file,
  // so the bitrate is recomputed from the original file.
  d->Bitrate = avgBitrate(path, d->TotalDuration);
  return d;
}

}  // namespace

// kUnknown falls through to the plain extension error, without the ErrUnsupportedFormat identity.
Result<Decoded> Decode(const std::string& path) {
  switch (FormatOfPath(path)) {
    case AudioFormat::kWAV: return decodeWAV(path);
    case AudioFormat::kAIFF: return decodeAIFF(path);
    case AudioFormat::kFLAC: return decodeFLAC(path);
    case AudioFormat::kOGG: return decodeOGG(path);
    case AudioFormat::kMP3: return decodeMP3(path);
    case AudioFormat::kConverted: return decodeM4A(path);
    case AudioFormat::kUnknown: break;
  }
  return Fail(UnsupportedExtension(path));
}

}  // namespace mt::analysis
