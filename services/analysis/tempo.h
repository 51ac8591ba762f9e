// Tempo detection: a spectral-flux onset envelope, its autocorrelation over
// the lags of 60 to 200 beats per minute, a harmonic score per lag, a
// preference for tempi at which a power-of-two number of beats fills the
// signal exactly (the loop grid), a doubling step toward 130 BPM, parabolic
// refinement and a final snap to the loop grid. Never fails.
#pragma once

#include <cmath>
#include <span>
#include <vector>

namespace mt::analysis {

struct BPMResult {
  double BPM = 0;         // 0 when no tempo was found
  double Confidence = 0;  // 0 to 1
};

struct OnsetEnvelope {
  std::vector<double> values;  // one per 256-sample hop after the first frame
  double frame_rate = 0;       // sample rate / 256
};

// Half-wave rectified flux of ln(1 + 20·m) over 1,024-point Hann spectra
// every 256 samples; empty with rate 0 below 2,048 samples.
OnsetEnvelope onsetEnvelope(std::span<const double> samples, int sample_rate);

// The tempo of a mono signal. `loop_grid` says whether the signal's own
// length is the loop's length: pass false when the signal is only the
// first part of a longer file, whose cut-off length says nothing about its
// beats; then neither the grid preference nor the snap applies. A signal
// with no onsets at all (silence) has no tempo: BPM 0, confidence 0.
BPMResult DetectBPM(std::span<const double> samples, int sample_rate, bool loop_grid = true);

struct GridLag {
  int lag = 0;
  bool found = false;
};
// Among the floor and ceiling lags of the grid tempi 60·beats/D (beats 4 …
// 256) within lo..hi, the one with the highest score; none for D ≤ 0.5.
template <class Score>
GridLag bestLoopGridLag(int lo, int hi, const Score& score, double duration, double frame_rate);

// The grid tempo (2 … 256 beats over D, within 40 … 220 BPM) nearest the
// estimate when it lies within max(2.5, 3 %) of it; else the estimate.
double snapToLoopGrid(double bpm, double duration);

// --- template definition ---------------------------------------------------

template <class Score>
GridLag bestLoopGridLag(int lo, int hi, const Score& score, double duration, double frame_rate) {
  GridLag best;
  if (duration <= 0.5) return best;
  const double per_minute = 60.0 * frame_rate;
  double best_score = 0;
  for (int beats = 4; beats <= 256; beats *= 2) {
    const double grid = 60.0 * double(beats) / duration;
    const double lag = per_minute / grid;
    const double candidates[2] = {std::floor(lag), std::ceil(lag)};
    for (double c : candidates) {
      if (c < double(lo) || c > double(hi)) continue;
      const double s = score(int(c));
      if (!best.found || s > best_score) {
        best = {int(c), true};
        best_score = s;
      }
    }
  }
  return best;
}

}  // namespace mt::analysis
