/*
 * Estimates tempo from an onset envelope. onsetEnvelope turns samples into the half-wave-rectified
 * spectral flux of log-compressed spectra, one value per 256-sample hop. DetectBPM removes the
 * envelope's mean and autocorrelates it over the lags of 200 to 60 BPM, plus up to three times the
 * slowest lag for harmonic scoring. It then picks the best-scoring lag, may prefer a loop-grid
 * lag, and halves the lag toward the 130 BPM prior. Finally it refines the lag by a parabola and
 * may snap the tempo with snapToLoopGrid.
 */
#include "services/analysis/tempo.h"

#include <algorithm>
#include <cmath>

#include "services/analysis/fft.h"
#include "services/analysis/window.h"

namespace mt::analysis {

namespace {
constexpr size_t kFrame = 1024;
constexpr size_t kHop = 256;
}  // namespace

OnsetEnvelope onsetEnvelope(std::span<const double> samples, int sample_rate) {
  OnsetEnvelope env;
  if (samples.size() < 2048 || sample_rate <= 0) return env;
  // The static window is built once and shared by every call.
  static const std::vector<double> window = hann(kFrame);
  std::vector<double> a, b;  // this frame's and the previous frame's log spectra
  bool first = true;
  for (size_t start = 0; start + kFrame <= samples.size(); start += kHop) {
    magnitudeSpectrumInto(a, samples.subspan(start, kFrame), window);
    for (double& m : a) m = std::log(1.0 + 20.0 * m);
    if (!first) {
      double flux = 0;
      for (size_t k = 0; k < a.size(); ++k) {
        const double d = a[k] - b[k];
        if (d > 0) flux += d;
      }
      env.values.push_back(flux);
    }
    first = false;
    // After the swap, b holds this frame's spectrum for the next step, and a's storage is reused.
    std::swap(a, b);
  }
  // For example, 22,050 / 256 = 86.13 envelope values per second.
  env.frame_rate = double(sample_rate) / double(kHop);
  return env;
}

double snapToLoopGrid(double bpm, double duration) {
  if (bpm <= 0 || duration <= 0.5) return bpm;
  double best = 0;
  double best_dist = 0;
  bool found = false;
  for (int beats = 2; beats <= 256; beats *= 2) {
    // Grid tempi: 4 s with 8 beats gives 120 BPM.
    const double grid = 60.0 * double(beats) / duration;
    if (grid < 40.0 || grid > 220.0) continue;
    const double dist = std::abs(grid - bpm);
    if (!found || dist < best_dist) {
      best = grid;
      best_dist = dist;
      found = true;
    }
  }
  // Tolerance is max(2.5, 3 %): 118.5 allows 3.555, so 120 (1.5 away) is taken.
  if (found && best_dist <= std::max(2.5, 0.03 * bpm)) return best;
  return bpm;
}

BPMResult DetectBPM(std::span<const double> samples, int sample_rate, bool loop_grid) {
  if (sample_rate <= 0) return {};
  OnsetEnvelope env = onsetEnvelope(samples, sample_rate);
  std::vector<double>& e = env.values;
  const int n = int(e.size());
  if (n < 8) return {};
  // No onset anywhere (silence): nothing to take a tempo from.
  if (*std::max_element(e.begin(), e.end()) <= 0) return {};

  double mean = 0;
  for (double v : e) mean += v;
  mean /= double(n);
  // Subtracting the mean makes the autocorrelation measure periodicity rather than overall level.
  for (double& v : e) v -= mean;

  const double r = env.frame_rate;
  const double per_minute = 60.0 * r;
  // At 86.13 frames/s, per_minute is 5,168, so lo = 25 (200 BPM) and hi = 86 (60 BPM).
  int lo = int(per_minute / 200.0);
  if (lo < 1) lo = 1;
  int hi = int(per_minute / 60.0);
  if (hi >= n) hi = n - 1;
  if (lo >= hi) return {};

  const int top = std::min(3 * hi, n - 1);
  std::vector<double> ac(size_t(top) + 1, 0.0);
  for (int lag = lo; lag <= top; ++lag) {
    double s = 0;
    for (int k = 0; k + lag < n; ++k) s += e[size_t(k)] * e[size_t(k + lag)];
    // Dividing by the overlap count keeps long lags from scoring low just for having fewer
    // products.
    ac[size_t(lag)] = s / double(n - lag);
  }
  auto score = [&](int lag) {
    double s = ac[size_t(lag)];
    if (2 * lag <= top) s += 0.5 * ac[size_t(2 * lag)];
    if (3 * lag <= top) s += 0.33 * ac[size_t(3 * lag)];
    return s;
  };

  int cur = lo;
  double cur_score = score(lo);
  double plain_sum = 0;
  int count = 0;
  for (int lag = lo; lag <= hi; ++lag) {
    const double s = score(lag);
    if (s > cur_score) {
      cur = lag;
      cur_score = s;
    }
    plain_sum += ac[size_t(lag)];
    ++count;
  }

  const double duration = double(samples.size()) / double(sample_rate);
  if (loop_grid) {
    GridLag g = bestLoopGridLag(lo, hi, score, duration, r);
    if (g.found) {
      const double gs = score(g.lag);
      // The grid lag replaces the best lag only if it keeps at least 60 % of that lag's score.
      if (gs >= 0.6 * cur_score) {
        cur = g.lag;
        cur_score = gs;
      }
    }
  }

  auto prior = [&](int lag) {
    // A Gaussian in log2 tempo around 130 BPM, 0.6 octave wide. At 65 BPM, x = −1.667, so the
    // weight is about 0.25.
    const double x = std::log2((per_minute / double(lag)) / 130.0) / 0.6;
    return std::exp(-0.5 * x * x);
  };
  while (true) {
    // Halving the lag doubles the tempo. Lags h − 1 to h + 1 absorb rounding, and the loop stops
    // once the weighted score no longer improves.
    const int h = cur / 2;
    if (h < lo) break;
    int pick = -1;
    double pick_score = 0;
    for (int c = h - 1; c <= h + 1; ++c) {
      if (c < lo || c > hi) continue;
      const double s = score(c);
      if (pick < 0 || s > pick_score) {
        pick = c;
        pick_score = s;
      }
    }
    if (pick < 0) break;
    if (prior(pick) * pick_score > prior(cur) * cur_score) {
      cur = pick;
      cur_score = pick_score;
    } else {
      break;
    }
  }

  double refined = double(cur);
  // Only a lag with neighbours on both sides inside lo..hi can be refined.
  if (lo < cur && cur < hi) {
    const double a0 = ac[size_t(cur - 1)], a1 = ac[size_t(cur)], a2 = ac[size_t(cur + 1)];
    const double curvature = a0 - 2.0 * a1 + a2;
    if (curvature != 0) {
      // The vertex of the parabola through the lag and its two neighbours; it is kept only when it
      // stays within one lag.
      const double offset = 0.5 * (a0 - a2) / curvature;
      if (offset > -1.0 && offset < 1.0) refined += offset;
    }
  }
  double bpm = per_minute / refined;
  if (loop_grid) bpm = snapToLoopGrid(bpm, duration);

  double conf = 0;
  if (count > 0 && plain_sum != 0) {
    const double m = plain_sum / double(count);
    // Confidence is tanh of how far the chosen lag's autocorrelation exceeds the mean over lo..hi,
    // relative to that mean. A mean that is not positive gives 0.
    if (m > 0) conf = std::max(0.0, std::tanh((ac[size_t(cur)] - m) / std::abs(m)));
  }
  return {bpm, conf};
}

}  // namespace mt::analysis
