/*
 * Symmetric Hann window; n = 5 gives 0, 0.5, 1, 0.5, 0.
 */
#include "services/analysis/window.h"

#include <cmath>
#include <numbers>

namespace mt::analysis {

std::vector<double> hann(size_t n) {
  std::vector<double> w(n);
  // Without this, one point would divide 0 by 0.
  if (n == 1) {
    w[0] = 1.0;
    return w;
  }
  for (size_t i = 0; i < n; ++i) {
    w[i] = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1)));
  }
  return w;
}

}  // namespace mt::analysis
