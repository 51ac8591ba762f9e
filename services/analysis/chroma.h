// Spectrum bins to pitch classes (0 = C … 11 = B), for the embedding's
// chroma and the key detector's bass profile. Tables are cached per
// (sample rate, transform size) for the life of the process.
#pragma once

#include <cstdint>
#include <vector>

namespace mt::analysis {

// The nearest pitch class of a frequency: round(69 + 12·log2(f/440)) mod
// 12, halves away from zero.
int nearestPitchClass(double hz);

// One entry per bin 0 … N/2 − 1: the nearest pitch class, or −1 below
// 55 Hz (and below 27.5 Hz) or above 5,000 Hz.
const std::vector<int8_t>& chromaBinTable(int rate, int n);

// One entry per bin 0 … N/2 − 1: the nearest pitch class for 30 to 220 Hz
// inclusive, else −1.
const std::vector<int8_t>& bassPCTable(int rate, int n);

}  // namespace mt::analysis
