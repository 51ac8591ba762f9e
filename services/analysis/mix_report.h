// Meter readings of a short audio file, as a mixing engineer reads them:
// overall RMS, the mono fold-down, sample peak, crest factor, stereo
// correlation and the RMS level in ten fixed frequency bands. Only regular
// files of at most 128 MiB and 120 seconds; streamed once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::analysis {

struct MixBand {
  int LowHz = 0;
  int HighHz = 0;
  double RMSdBFS = -120;
};

struct MixReport {
  int SampleRate = 0;
  int Channels = 0;
  double DurationSeconds = 0;
  double RMSdBFS = -120;
  std::optional<double> MonoFoldDownDBFS;   // two or more channels only
  double SamplePeakdBFS = -120;
  double CrestdB = 0;
  std::optional<double> StereoCorrelation;  // both of the first two channels carry signal
  std::vector<MixBand> Bands;
};

// {"sampleRate", "channels", "durationSeconds", "rmsDbfs",
//  "monoFoldDownDbfs"?, "samplePeakDbfs", "crestDb", "stereoCorrelation"?,
//  "bands": [{"lowHz", "highHz", "rmsDbfs"}]}
void WriteValue(json::Writer& w, const MixBand& b);
void WriteValue(json::Writer& w, const MixReport& r);

// Failures: the file system's and the probe's and the streaming decoder's
// unchanged; "mix analysis requires a regular file of at most 128 MiB",
// "mix analysis requires a known duration between 0 and 120 seconds",
// "mix analysis requires at least 8192 frames and at most 120 seconds".
// No partial report.
Result<MixReport> AnalyzeMix(const std::string& path);

// The bands that exist at a rate (lower edge below the Nyquist frequency).
std::vector<MixBand> mixBands(int sample_rate);

// dB of an amplitude: −120 for 0 or less, else at least −120.
double levelDB(double amplitude);

}  // namespace mt::analysis
