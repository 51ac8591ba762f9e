/*
 * Changes a signal's sample rate by straight-line interpolation between neighbouring input values;
 * the export wrapper also reports the rate its samples end up at.
 */
#include "services/analysis/resample.h"

#include <cstdint>

namespace mt::analysis {

std::vector<double> resampleLinear(std::span<const double> x, int from, int to) {
  const size_t len = x.size();
  if (from == to || len == 0 || from <= 0 || to <= 0) return {x.begin(), x.end()};
  const double r = double(from) / double(to);
  // Example: 44,100 to 22,050 Hz gives r = 2, so 5 inputs yield trunc(2.5) = 2 outputs, taken at
  // positions 0 and 2.
  const size_t out_len = size_t(double(len) / r);
  std::vector<double> y(out_len);
  for (size_t i = 0; i < out_len; ++i) {
    const double p = r * double(int64_t(i));
    const size_t j = size_t(int64_t(p));  // p ≥ 0: the same integer part
    const double f = p - double(j);
    if (j + 1 < len) {
      y[i] = (1.0 - f) * x[j] + f * x[j + 1];
    } else {
      y[i] = x[j < len ? j : len - 1];
    }
  }
  return y;
}

Resampled ResampleForExport(std::span<const double> x, int from, int to) {
  if (to <= 0 || to == from) return {{x.begin(), x.end()}, from};
  return {resampleLinear(x, from, to), to};
}

}  // namespace mt::analysis
