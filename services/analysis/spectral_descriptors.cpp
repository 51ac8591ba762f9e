/*
 * Computes per-frame summary numbers of one magnitude spectrum; the frequency-based ones turn bin
 * index k into k × rate / n Hz and weight by magnitude, and each checks the total first so an
 * all-zero spectrum returns 0.
 */
#include "services/analysis/spectral_descriptors.h"

#include <algorithm>
#include <cmath>

namespace mt::analysis {

namespace {
// A transform size of 0 or less gives width 0, so the Hz-valued results become 0 instead of
// dividing by zero.
double BinWidth(int rate, int n) { return n > 0 ? double(rate) / double(n) : 0.0; }
double Sum(std::span<const double> m) {
  double s = 0;
  for (double v : m) s += v;
  return s;
}
}  // namespace

double spectralCentroid(std::span<const double> m, int rate, int n) {
  const double w = BinWidth(rate, n);
  const double s = Sum(m);
  if (s == 0) return 0;
  double num = 0;
  for (size_t k = 0; k < m.size(); ++k) num += double(k) * w * m[k];
  return num / s;
}

double spectralRolloff(std::span<const double> m, int rate, int n, double fraction) {
  const double w = BinWidth(rate, n);
  const double s = Sum(m);
  if (s == 0) return 0;
  const double target = fraction * s;
  double run = 0;
  for (size_t k = 0; k < m.size(); ++k) {
    run += m[k];
    if (run >= target) return double(k) * w;
  }
  return double(m.size() - 1) * w;
}

double spectralFlatness(std::span<const double> m) {
  const double s = Sum(m);
  if (m.empty() || s == 0) return 0;
  double logs = 0;
  // The floor keeps the log finite for zero bins, which then drag the geometric mean toward 0.
  for (double v : m) logs += std::log(std::max(v, 1e-12));
  const double g = std::exp(logs / double(m.size()));
  const double a = s / double(m.size());
  // The cap absorbs rounding on flat input.
  return std::min(g / a, 1.0);
}

double spectralBandwidth(std::span<const double> m, int rate, int n) {
  const double w = BinWidth(rate, n);
  const double s = Sum(m);
  if (s == 0) return 0;
  const double c = spectralCentroid(m, rate, n);
  double acc = 0;
  for (size_t k = 0; k < m.size(); ++k) {
    const double d = double(k) * w - c;
    acc += d * d * m[k];
  }
  return std::sqrt(acc / s);
}

}  // namespace mt::analysis
