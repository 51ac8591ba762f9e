// Key detection: a harmonically weighted pitch-class profile from the
// spectral peaks of tonal frames, matched by Pearson correlation against
// the Krumhansl-Kessler major and minor profiles in all twelve rotations,
// with a small bonus for the tonic's share of the bass.
//
// keyChromaFull and detectKeyWithBass are always used together; neither
// fails. Tables are cached per (sample rate, transform size).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

namespace mt::analysis {

struct KeyResult {
  std::string Key;    // a sharp pitch-class name, or empty when no key was found
  std::string Scale;  // "major", "minor" or empty
  double Confidence = 0;  // 0 to 1
};

using PitchProfile = std::array<double, 12>;

// One candidate fundamental spread over its two nearest semitones.
struct keyBinContrib {
  int8_t lo_class = 0;
  int8_t hi_class = 0;
  double lo_weight = 0;
  double hi_weight = 0;
};
// Per bin 0 … N/2 − 1 its contributions (one per harmonic divisor 1…6 whose
// fundamental is at least 30 Hz), empty outside 30 … 5,000 Hz.
using KeyBinTable = std::vector<std::vector<keyBinContrib>>;

const KeyBinTable& keyBinTable(int rate, int n);

struct KeyChroma {
  PitchProfile chroma{};
  PitchProfile bass{};
};

// The chroma and bass profile of a mono signal: 8,192-point Hann frames
// every 4,096 samples (one zero-padded frame for a shorter signal), each
// weighted by its tonality (1 − band flatness).
KeyChroma keyChromaFull(std::span<const double> samples, int sample_rate);

// The best (tonic, mode) with its confidence; empty with confidence 0 for
// a chroma that sums to 0. Ties go to the lower tonic, major before minor.
KeyResult detectKeyWithBass(const PitchProfile& chroma, const PitchProfile& bass);

// Flatness of one frame over the bins that have contributions, 0 to 1; 1
// when there is none.
double bandFlatness(std::span<const double> magnitudes, const KeyBinTable& table);

// Pearson correlation of two profiles; 0 when either is constant.
double pearson(const PitchProfile& x, const PitchProfile& y);

}  // namespace mt::analysis
