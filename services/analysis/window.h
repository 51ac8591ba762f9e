// The symmetric Hann window shared by every detector.
#pragma once

#include <cstddef>
#include <vector>

namespace mt::analysis {

// n values w[i] = 0.5 × (1 − cos(2π·i / (n − 1))), both ends 0. The window
// of one point is {1} (a single sample passes unweighted); of none, empty.
std::vector<double> hann(size_t n);

}  // namespace mt::analysis
