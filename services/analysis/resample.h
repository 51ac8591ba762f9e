// Linear resampling, with no low-pass filter before decimation: the
// analysis runs every file at 22,050 Hz through it.
#pragma once

#include <span>
#include <vector>

namespace mt::analysis {

// The signal from rate `from` to rate `to` (Hz): trunc(L / r) values for
// r = from / to, value i interpolated at position r × i. The input itself
// when the rates are equal, the signal is empty, or either rate is not
// positive (there is no conversion to make from or to a rate of 0).
std::vector<double> resampleLinear(std::span<const double> x, int from, int to);

struct Resampled {
  std::vector<double> Samples;
  int SampleRate = 0;
};

// For exports: the input at its own rate when `to` is 0 or less or equals
// `from`, else resampleLinear to `to`.
Resampled ResampleForExport(std::span<const double> x, int from, int to);

}  // namespace mt::analysis
