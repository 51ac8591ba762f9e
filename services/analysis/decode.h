// Whole-file decoding for analysis: one audio file becomes one list of mono
// samples with the file's format facts.
//
// Decode keeps at most the first kSampleCap values of a file (all channels
// counted: 180 s of mono or 90 s of stereo at 44.1 kHz) and still reports
// the whole file's length in TotalDuration. It is meant for analysis;
// callers that need a whole file (exports, speech takes) use streamAudio
// (stream.h), which has no cap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "services/analysis/audio_file.h"

namespace mt::analysis {

// Values kept by Decode, counted over all channels (180 × 44,100).
inline constexpr int64_t kSampleCap = 7'938'000;

struct Decoded {
  std::vector<double> Samples;  // mono, one value per frame, nominally -1..1
  int SampleRate = 0;
  int Channels = 0;  // before the fold-down; always 2 for MP3
  int BitDepth = 0;  // header's (16 when 0) for WAV/AIFF, stream's for FLAC, else 16
  std::string Format;  // "wav", "aiff", "flac", "ogg", "mp3" or "m4a"
  double Duration = 0;       // seconds decoded: Samples / SampleRate
  double TotalDuration = 0;  // seconds of the whole file (Duration when unknown)
  int Bitrate = 0;           // kbit/s of the whole file
};

// Decodes by the lower-cased extension. Damage after the header ends the
// decoding quietly with what was read. Failures:
//   "unsupported format: EXT" (no identity), the system's open error,
//   "wav: invalid file", "wav: no channels", "aiff: invalid file",
//   "aiff: no channels", "flac open: ...", "ogg decode: ...",
//   "ogg: no channels", "mp3 decode: ...", and for the M4A family the
//   conversion's errors (transcode.h) and "m4a decode: ...".
// Safe on any number of threads; no temporary file outlives the call.
Result<Decoded> Decode(const std::string& path);

// Interleaved values to mono: unchanged for one channel or fewer, else
// floor(n / channels) frames, each the mean of its channels.
std::vector<double> toMono(const std::vector<double>& interleaved, int channels);

// Completes TotalDuration and Bitrate from the file's header (ProbeInfo),
// falling back to Duration and to the PCM or average bitrate.
void fillTotals(Decoded& d, const std::string& path);

}  // namespace mt::analysis
