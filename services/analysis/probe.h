// Format facts of an audio file read from its header, without decoding its
// audio (MP3 and Ogg Vorbis are walked to learn their length; the M4A family
// costs a full conversion).
#pragma once

#include <cstdint>
#include <string>

#include "base/errors.h"

namespace mt::analysis {

struct ProbeResult {
  int SampleRate = 0;
  int Channels = 0;  // always 2 for MP3
  int BitDepth = 0;  // header's for WAV and AIFF (16 when 0), stream's for FLAC, else 16
  std::string Format;  // "wav", "aiff", "flac", "ogg", "mp3" or "m4a"
  double TotalDuration = 0;  // seconds; 0 when the header gives none
  int Bitrate = 0;           // kbit/s; 0 when the header gives none
};

// Chooses the reader by the lower-cased extension, as Decode does. A WAV or
// AIFF file whose header is damaged is no failure: it probes as zeros with
// bit depth 16. Failures: opening ("open PATH: ..."), "flac open: ...",
// "ogg probe: ...", "mp3 probe: ...", the conversion's errors, "m4a probe:
// ...", and "unsupported format: EXT". Safe on any number of threads.
Result<ProbeResult> ProbeInfo(const std::string& path);

// trunc(file size × 8 / seconds / 1000); 0 for seconds ≤ 0, an unreadable
// or empty file.
int avgBitrate(const std::string& path, double seconds);

// rate × depth × channels / 1000 (integer division); 0 when any is below 1.
int pcmBitrate(int sample_rate, int bit_depth, int channels);

}  // namespace mt::analysis
