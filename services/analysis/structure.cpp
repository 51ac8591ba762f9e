/*
 * Splits samples into half-second windows, takes each window's RMS level and compares every level
 * with their mean. The first window reaching the mean ends the intro. Two windows in a row at
 * ≥1.15× or ≤0.55× the mean start a drop or a breakdown. The last window reaching the mean within
 * the final quarter marks the outro. The preview offset is the loudest window while in the high
 * state, else the first pair of above-mean windows, and it is pulled back when it falls near the
 * end.
 */
#include "services/analysis/structure.h"

#include <algorithm>
#include <cmath>

namespace mt::analysis {

Structure DetectStructure(std::span<const double> samples, int sample_rate, double duration) {
  Structure out;
  if (samples.empty() || sample_rate < 1) {
    out.PreviewOffset = -1;
    return out;
  }
  // For example, 44,100 Hz gives 22,050 samples per window. The max keeps at least one sample when
  // the rate is 1.
  const size_t win = std::max<size_t>(1, size_t(0.5 * double(sample_rate)));
  std::vector<double> levels;
  // A trailing partial window is ignored.
  for (size_t start = 0; start + win <= samples.size(); start += win) {
    double s = 0;
    for (size_t i = start; i < start + win; ++i) s += samples[i] * samples[i];
    levels.push_back(std::sqrt(s / double(win)));
  }
  const size_t n = levels.size();
  // Under four windows (two seconds) or all silence gives no cues and offset 0.
  if (n < 4 || *std::max_element(levels.begin(), levels.end()) == 0) return out;
  double mean = 0;
  for (double v : levels) mean += v;
  mean /= double(n);

  for (size_t k = 0; k < n; ++k) {
    if (levels[k] >= mean) {
      if (k > 0) out.Cues.push_back({double(k) * 0.5, "intro", "Intro"});
      break;
    }
  }

  enum class State { kMid, kHigh, kLow };
  State state = State::kMid;
  int high_run = 0, low_run = 0;
  double loudest = 0;
  long peak = -1;
  for (size_t a = 0; a < n; ++a) {
    const double v = levels[a];
    // A cue fires on the second window of a run, so its position is the first window's start: a =
    // 5 gives 2.0 s.
    const double start = a > 0 ? double(a - 1) * 0.5 : 0.0;
    if (v >= 1.15 * mean) {
      ++high_run;
      low_run = 0;
      // A run only re-cues after the state has changed, so a long loud stretch gives one drop.
      if (high_run == 2 && state != State::kHigh) {
        out.Cues.push_back({start, "drop", "Drop"});
        state = State::kHigh;
      }
      if (state == State::kHigh && v > loudest) {
        loudest = v;
        peak = a > 0 ? long(a) - 1 : 0;
      }
    } else if (v <= 0.55 * mean) {
      ++low_run;
      high_run = 0;
      if (low_run == 2 && state != State::kLow) {
        out.Cues.push_back({start, "breakdown", "Breakdown"});
        state = State::kLow;
      }
    } else {
      high_run = 0;
      low_run = 0;
      state = State::kMid;
    }
  }

  const size_t stop = (3 * n) / 4;
  // Scans down from the last window to index 3n/4: for n = 20, that is 19 to 15.
  for (size_t i = n; i-- > stop;) {
    if (levels[i] >= mean) {
      if (i != n - 1) out.Cues.push_back({double(i + 1) * 0.5, "outro", "Outro"});
      break;
    }
  }

  double offset = 0;
  if (peak >= 0) {
    offset = double(peak) * 0.5;
  } else {
    for (size_t j = 0; j + 1 < n; ++j) {
      if (levels[j] >= mean && levels[j + 1] >= mean) {
        offset = double(j) * 0.5;
        break;
      }
    }
  }
  // For example, duration 100 and offset 90 exceed 85, so the offset becomes 35.
  if (duration > 0 && offset > 0.85 * duration) offset = std::max(0.0, 0.35 * duration);
  out.PreviewOffset = offset;
  return out;
}

}  // namespace mt::analysis
