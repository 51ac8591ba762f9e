/*
 * Reads format facts without decoding full audio. ProbeInfo picks a function by the path's
 * extension. PCM facts come from PcmFile's header, FLAC's from FlacReader, and Ogg and MP3 lengths
 * from their readers' frame and byte counts. M4A is converted to WAV and probed as that. PCM
 * bitrate is rate × depth × channels, while the others divide the file size by the duration.
 */
#include "services/analysis/probe.h"

#include <sys/stat.h>

#include "services/analysis/audio_file.h"
#include "services/analysis/flac_reader.h"
#include "services/analysis/mp3_reader.h"
#include "services/analysis/pcm_file.h"
#include "services/analysis/transcode.h"
#include "services/analysis/vorbis_reader.h"
#include "base/textfmt.h"

namespace mt::analysis {

// Example: 48,000 bytes over 3 s give 48,000 × 8 / 3 / 1000 = 128 kbit/s.
int avgBitrate(const std::string& path, double seconds) {
  if (seconds <= 0) return 0;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_size <= 0) return 0;
  // The double result is truncated toward zero by the int conversion.
  return int(double(st.st_size) * 8 / seconds / 1000);
}

// Example: 44,100 × 16 × 2 / 1000 = 1,411.2, which truncates to 1411. The product is taken in 64
// bits before dividing.
int pcmBitrate(int sample_rate, int bit_depth, int channels) {
  if (sample_rate < 1 || bit_depth < 1 || channels < 1) return 0;
  return int(int64_t(sample_rate) * bit_depth * channels / 1000);
}

namespace {

Result<ProbeResult> ProbePCM(const std::string& path, PcmContainer container) {
  auto pf = PcmFile::Open(path, container);
  // PcmFile's open error passes through without a prefix.
  if (!pf) return Fail(pf.error());
  const PcmHeader& h = (*pf)->Header();
  ProbeResult r;
  r.Format = container == PcmContainer::kWAV ? "wav" : "aiff";
  r.SampleRate = h.sample_rate;
  r.Channels = h.channels;
  // A header that states 0 bits is reported as 16, which is why damaged files probe with depth 16.
  r.BitDepth = h.bits == 0 ? 16 : h.bits;
  r.TotalDuration = (*pf)->Duration();
  // A damaged header leaves rate or channels at 0, and the bitrate then stays 0 instead of being
  // computed.
  if (r.SampleRate != 0 && r.Channels != 0) {
    r.Bitrate = int(int64_t(r.SampleRate) * r.BitDepth * r.Channels / 1000);
  }
  return r;
}

Result<ProbeResult> probeWAV(const std::string& path) { return ProbePCM(path, PcmContainer::kWAV); }
Result<ProbeResult> probeAIFF(const std::string& path) { return ProbePCM(path, PcmContainer::kAIFF); }

Result<ProbeResult> probeFLAC(const std::string& path) {
  auto fr = FlacReader::Open(path);
  if (!fr) return Fail(Errorf("flac open: %w", fr.error()));
  ProbeResult r;
  r.Format = "flac";
  r.SampleRate = (*fr)->SampleRate();
  r.Channels = (*fr)->Channels();
  r.BitDepth = (*fr)->BitsPerSample();
  // STREAMINFO gives 0 total samples when the length is unknown. The duration then stays 0, and
  // avgBitrate returns 0 as well.
  if ((*fr)->TotalSamples() != 0 && r.SampleRate != 0) {
    r.TotalDuration = double((*fr)->TotalSamples()) / double(r.SampleRate);
  }
  r.Bitrate = avgBitrate(path, r.TotalDuration);
  return r;
}

Result<ProbeResult> probeOGG(const std::string& path) {
  bool open_failed = false;
  auto vr = VorbisReader::Open(path, open_failed);
  // The reader sets open_failed when the file could not be opened. That error passes unchanged,
  // while later failures get the "ogg probe: " prefix.
  if (!vr) return Fail(open_failed ? vr.error() : Errorf("ogg probe: %w", vr.error()));
  ProbeResult r;
  r.Format = "ogg";
  r.SampleRate = (*vr)->SampleRate();
  r.Channels = (*vr)->Channels();
  r.BitDepth = 16;
  const int64_t frames = (*vr)->TotalFrames();
  if (frames > 0 && r.SampleRate > 0) r.TotalDuration = double(frames) / double(r.SampleRate);
  r.Bitrate = avgBitrate(path, r.TotalDuration);
  return r;
}

Result<ProbeResult> probeMP3(const std::string& path) {
  bool open_failed = false;
  auto mr = Mp3Reader::Open(path, open_failed);
  if (!mr) return Fail(open_failed ? mr.error() : Errorf("mp3 probe: %w", mr.error()));
  ProbeResult r;
  r.Format = "mp3";
  r.SampleRate = (*mr)->SampleRate();
  // Channels and depth are fixed here, matching the layout DecodedBytes is counted in.
  r.Channels = 2;
  r.BitDepth = 16;
  const int64_t bytes = (*mr)->DecodedBytes();
  // The decoded bytes are 2 channels × 2 bytes a frame, so × 0.25 gives frames. For example,
  // 705,600 bytes at 44,100 Hz give 4 s.
  if (bytes > 0 && r.SampleRate > 0) r.TotalDuration = double(bytes) * 0.25 / double(r.SampleRate);
  r.Bitrate = avgBitrate(path, r.TotalDuration);
  return r;
}

Result<ProbeResult> probeM4A(const std::string& path) {
  auto wav = transcodeToWAV(path);
  if (!wav) return Fail(wav.error());
  auto r = probeWAV(wav->Path());
  if (!r) return Fail(Errorf("m4a probe: %w", r.error()));
  r->Format = "m4a";
  // The bitrate is recomputed from the M4A file's own size. The WAV probe's figure would describe
  // the uncompressed PCM instead.
  r->Bitrate = avgBitrate(path, r->TotalDuration);
  return r;
}

}  // namespace

Result<ProbeResult> ProbeInfo(const std::string& path) {
  switch (FormatOfPath(path)) {
    case AudioFormat::kWAV: return probeWAV(path);
    case AudioFormat::kAIFF: return probeAIFF(path);
    case AudioFormat::kFLAC: return probeFLAC(path);
    case AudioFormat::kOGG: return probeOGG(path);
    case AudioFormat::kMP3: return probeMP3(path);
    // kConverted is the extension class that needs conversion; it is handled by the M4A path.
    case AudioFormat::kConverted: return probeM4A(path);
    case AudioFormat::kUnknown: break;
  }
  // kUnknown and any value outside the switch both end here.
  return Fail(UnsupportedExtension(path));
}

}  // namespace mt::analysis
