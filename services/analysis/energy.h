// How energetic a music track is, 1 to 10, from four values the feature
// pipeline computed: loudness, brightness, tempo and zero-crossing rate.
#pragma once

namespace mt::analysis {

struct Features;

struct Energy {
  int Level = 0;          // 1 to 10; 0 for no features
  double Confidence = 0;  // 0 to 1
};

// Pure; level 0 and confidence 0 for an absent record.
Energy EnergyScore(const Features* f);

// The value limited to 0..1; 0 for a value below 0 or not a number.
double clamp01(double v);

}  // namespace mt::analysis
