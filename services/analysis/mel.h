// The mel scale and triangular mel filterbanks, cached per (rate, size,
// bands) for the life of the process.
#pragma once

#include <vector>

namespace mt::analysis {

// B filters of N/2 weights each, peak weight at most 1, not area-normalised.
using MelFilterbank = std::vector<std::vector<double>>;

double hzToMel(double hz);
double melToHz(double mel);

// B filters between B + 2 edges equally spaced in mel from 0 Hz to R/2.
MelFilterbank computeMelFilterbank(int rate, int n, int bands);
// The cached filterbank: the same stored lists on every call with the same
// key, safe from any thread.
const MelFilterbank& melFilterbank(int rate, int n, int bands);

}  // namespace mt::analysis
