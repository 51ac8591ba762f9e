/*
 * Scores track energy by mixing four clamped features into a level and a confidence.
 */
#include "services/analysis/energy.h"

#include <algorithm>
#include <cmath>

#include "services/analysis/features.h"

namespace mt::analysis {

double clamp01(double v) {
  if (!(v > 0)) return 0;  // also NaN
  return v > 1 ? 1 : v;
}

Energy EnergyScore(const Features* f) {
  if (f == nullptr) return {};
  const double a = clamp01(f->RMS / 0.4);
  const double b = clamp01((f->Brightness - 200.0) / 4800.0);
  const double c = clamp01((f->BPM - 90.0) / 60.0);
  const double d = clamp01(4.0 * f->ZCR);
  double s = 0.4 * a;
  s += 0.25 * b;
  s += 0.25 * c;
  s += 0.1 * d;
  // The weights sum to 1, so s lies in 0..1 and the level in 1..10; all-zero features give s = 0
  // and level 1.
  const int level = std::clamp(int(std::round(9.0 * s)) + 1, 1, 10);
  double conf = f->RMS > 0.01 ? 0.75 : 0.5;
  if (f->BPM > 0) conf += 0.25 * clamp01(f->BPMConf + 0.5);
  return {level, clamp01(conf)};
}

}  // namespace mt::analysis
