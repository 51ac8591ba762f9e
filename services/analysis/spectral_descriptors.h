// Per-frame descriptors of a magnitude spectrum: bin k of K values from a
// transform of size N at rate R lies at k·R/N Hz. None of them fails; an
// all-zero spectrum gives 0 throughout.
#pragma once

#include <span>

namespace mt::analysis {

// Magnitude-weighted mean frequency, Hz.
double spectralCentroid(std::span<const double> m, int rate, int n);
// The frequency of the first bin at which the running sum reaches
// `fraction` of the total, Hz; the last bin's when none reaches it.
double spectralRolloff(std::span<const double> m, int rate, int n, double fraction);
// Geometric over arithmetic mean (magnitudes floored at 1e-12), 0 to 1.
double spectralFlatness(std::span<const double> m);
// Magnitude-weighted spread around the centroid, Hz.
double spectralBandwidth(std::span<const double> m, int rate, int n);

}  // namespace mt::analysis
