// Mel-frequency cepstral coefficients over a mel filterbank, with the
// unscaled DCT-II basis cached per (coefficients, inputs).
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "services/analysis/mel.h"

namespace mt::analysis {

// C lists of M values: (i, j) = cos(π·i·(j + ½) / M). Cached, safe from
// any thread.
const std::vector<std::vector<double>>& dctBasis(int coefficients, int inputs);

// C coefficients of the magnitudes `m`: the log (natural, floored at
// 1e-12) of each band's energy over the power spectrum, projected on the
// basis. No scaling, no liftering.
std::vector<double> mfcc(std::span<const double> m, const MelFilterbank& filterbank, int coefficients);
// Per filter, the bins [first, last) outside which its weights are 0.
using MelFilterRanges = std::vector<std::pair<size_t, size_t>>;
MelFilterRanges melFilterRanges(const MelFilterbank& filterbank);

// The same into `out` (resized to C), for callers that run many frames;
// with the filterbank's ranges, the zero weights are skipped (the result
// is the same).
void mfccInto(std::vector<double>& out, std::span<const double> m, const MelFilterbank& filterbank,
              int coefficients, const MelFilterRanges* ranges = nullptr);

}  // namespace mt::analysis
