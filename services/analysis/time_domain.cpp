/*
 * Simple measures over a sample span. loopHeuristic builds on rms, taking one level per
 * 1/20-second window and comparing the mean of the last third with the overall mean.
 */
#include "services/analysis/time_domain.h"

#include <cmath>
#include <vector>

namespace mt::analysis {

double rms(std::span<const double> x) {
  if (x.empty()) return 0;
  double s = 0;
  for (double v : x) s += v * v;
  return std::sqrt(s / double(x.size()));
}

double zeroCrossingRate(std::span<const double> x) {
  if (x.size() < 2) return 0;
  size_t crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    // For {1, -1, 0}, both pairs differ because 0 counts as non-negative, giving 2/2 = 1.
    if ((x[i - 1] >= 0) != (x[i] >= 0)) ++crossings;
  }
  return double(crossings) / double(x.size() - 1);
}

double attackTime(std::span<const double> x, int sample_rate) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  if (x.empty() || peak == 0 || sample_rate <= 0) return 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) >= 0.9 * peak) return double(i) / double(sample_rate);
  }
  return 0;
}

bool loopHeuristic(std::span<const double> x, int sample_rate, double duration) {
  if (duration < 1.0 || sample_rate <= 0 || x.size() < size_t(sample_rate)) return false;
  // At 44100 Hz a window is 2205 samples; a trailing partial window is dropped.
  const size_t w = std::max<size_t>(1, size_t(sample_rate / 20));
  std::vector<double> levels;
  for (size_t start = 0; start + w <= x.size(); start += w) levels.push_back(rms(x.subspan(start, w)));
  if (levels.size() < 6) return false;
  double all = 0;
  for (double v : levels) all += v;
  all /= double(levels.size());
  if (all == 0) return false;
  // With 30 windows, the tail is windows 20–29.
  const size_t tail_start = (2 * levels.size()) / 3;
  double tail = 0;
  for (size_t i = tail_start; i < levels.size(); ++i) tail += levels[i];
  tail /= double(levels.size() - tail_start);
  return tail / all >= 0.5;
}

}  // namespace mt::analysis
