// Time-domain measures of a mono signal: level, zero crossings, attack and
// the loop test.
#pragma once

#include <span>

namespace mt::analysis {

// Root mean square; 0 for an empty list.
double rms(std::span<const double> x);
// Share of neighbouring pairs whose signs differ (0 counts as positive);
// 0 for fewer than two samples.
double zeroCrossingRate(std::span<const double> x);
// Seconds from the start to the first sample at 90 % of the peak; 0 for an
// empty or silent signal or a rate of 0.
double attackTime(std::span<const double> x, int sample_rate);
// Whether the sound keeps at least half its mean level (over 1/20-second
// windows) in its last third: a loop rather than a decaying one-shot.
// False below one second of decoded duration or of signal.
bool loopHeuristic(std::span<const double> x, int sample_rate, double duration);

}  // namespace mt::analysis
