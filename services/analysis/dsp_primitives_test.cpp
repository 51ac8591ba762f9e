/*
 * Unit tests for the analysis DSP primitives: power-of-two rounding, the Hann window, the in-place
 * FFT checked against a direct DFT, cached twiddle tables, magnitude spectra, resampling, and the
 * semaphore that gates analysis work. For the gate tests, RunThroughGate first fills every slot
 * and then queues waiters one at a time, so the admission order and the peak concurrency can be
 * checked deterministically.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "services/analysis/analysis_gate.h"
#include "services/analysis/fft.h"
#include "services/analysis/resample.h"
#include "services/analysis/window.h"

namespace mt::analysis {
namespace {

TEST(NextPow2, Table) {
  // An input that is already a power of two maps to itself; 0 expects 1, and one past 4096 jumps
  // to 8192.
  const std::pair<size_t, size_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4096, 4096}, {4097, 8192}};
  for (auto [in, want] : cases) EXPECT_EQ(nextPow2(in), want) << in;
}

TEST(Hann, SymmetricWithZeroEndsAndDefinedForOnePoint) {
  auto w = hann(5);
  ASSERT_EQ(w.size(), 5u);
  EXPECT_DOUBLE_EQ(w[0], 0);
  EXPECT_NEAR(w[1], 0.5, 1e-15);
  EXPECT_DOUBLE_EQ(w[2], 1);
  EXPECT_NEAR(w[3], 0.5, 1e-15);
  EXPECT_NEAR(w[4], 0, 1e-15);
  EXPECT_EQ(hann(1), std::vector<double>{1.0});
  EXPECT_TRUE(hann(0).empty());
}

TEST(FFT, MatchesDirectTransform) {
  for (size_t n : {2u, 8u, 64u, 1024u}) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> re(n), im(n);
    for (size_t i = 0; i < n; ++i) {
      re[i] = u(rng);
      im[i] = u(rng);
    }
    std::vector<std::complex<double>> want(n);
    for (size_t k = 0; k < n; ++k) {
      for (size_t t = 0; t < n; ++t) {
        // Reference DFT with kernel e^(−2πi·kt/n); the tolerance below grows with n because
        // rounding error builds up over longer sums.
        want[k] += std::complex<double>(re[t], im[t]) * std::polar(1.0, -2 * std::numbers::pi * double(k * t) / double(n));
      }
    }
    fft(re, im);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(re[k], want[k].real(), 1e-9 * double(n)) << n << " " << k;
      EXPECT_NEAR(im[k], want[k].imag(), 1e-9 * double(n)) << n << " " << k;
    }
  }
  std::vector<double> one_re = {3}, one_im = {4};
  fft(one_re, one_im);
  EXPECT_EQ(one_re[0], 3);
  EXPECT_EQ(one_im[0], 4);
}

TEST(FFT, TwiddleTableHasOneEntryPerStage) {
  const twiddleTable& t = twiddlesFor(1024);
  ASSERT_EQ(t.wr.size(), 10u);
  EXPECT_NEAR(t.wr[0], -1, 1e-15);  // m = 2
  EXPECT_NEAR(t.wi[1], -1, 1e-15);  // m = 4
  // The same address on a second call shows that the table is cached per size and not rebuilt.
  EXPECT_EQ(&twiddlesFor(1024), &t);
}

TEST(MagnitudeSpectrum, KnownFrames) {
  // 3000 samples expect 2048 bins, half of nextPow2(3000) = 4096; a single sample yields no bins.
  EXPECT_EQ(magnitudeSpectrum(std::vector<double>(3000, 0.1)).size(), 2048u);
  EXPECT_TRUE(magnitudeSpectrum(std::vector<double>{1.0}).empty());

  auto ones = magnitudeSpectrum(std::vector<double>(8, 1.0));
  ASSERT_EQ(ones.size(), 4u);
  // A constant frame puts all its energy in bin 0: eight ones sum to 8.
  EXPECT_NEAR(ones[0], 8, 1e-12);
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(ones[size_t(k)], 0, 1e-12);

  std::vector<double> impulse(8, 0.0);
  impulse[1] = 1;
  for (double m : magnitudeSpectrum(impulse)) EXPECT_NEAR(m, 1, 1e-12);

  // A window shorter than the frame weights only its own samples.
  std::vector<double> frame(8, 1.0);
  std::vector<double> window = {0, 0, 0, 0};
  auto half = magnitudeSpectrum(frame, window);
  // The four zero weights silence samples 0–3, while samples 4–7 keep the value 1, so bin 0 is 4.
  EXPECT_NEAR(half[0], 4, 1e-12);
}

TEST(MagnitudeSpectrum, ReusesTheOutputBuffer) {
  std::vector<double> out;
  out.reserve(2048);
  const double* data = out.data();
  magnitudeSpectrumInto(out, std::vector<double>(4096, 0.5));
  EXPECT_EQ(out.size(), 2048u);
  EXPECT_EQ(out.data(), data);
}

TEST(ResampleLinear, Table) {
  std::vector<double> ramp(44100);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = double(i);
  auto half = resampleLinear(ramp, 44100, 22050);
  ASSERT_EQ(half.size(), 22050u);
  // Halving the rate maps output i exactly onto input 2i, so every 997th value equals the ramp at
  // that point.
  for (size_t i = 0; i < half.size(); i += 997) EXPECT_DOUBLE_EQ(half[i], ramp[2 * i]);

  EXPECT_EQ(resampleLinear(std::vector<double>(10, 1.0), 44100, 48000).size(), 10u);

  auto up = resampleLinear(std::vector<double>{0.0, 1.0, 2.0}, 8000, 22050);
  ASSERT_EQ(up.size(), 8u);
  EXPECT_DOUBLE_EQ(up[0], 0);
  // Output 6 falls at 6 × 8000/22050 ≈ 2.18, past the last input, and expects the last value 2;
  // output 1 falls at 0.363 on the 0,1,2 ramp.
  EXPECT_DOUBLE_EQ(up[6], 2);
  EXPECT_DOUBLE_EQ(up[7], 2);
  EXPECT_NEAR(up[1], 8000.0 / 22050.0, 1e-15);

  // A rate of 0 cannot be converted from or to: the input comes back.
  EXPECT_EQ(resampleLinear(std::vector<double>{1, 2}, 0, 22050), (std::vector<double>{1, 2}));
  EXPECT_EQ(resampleLinear(std::vector<double>{1, 2}, 44100, 0), (std::vector<double>{1, 2}));
}

TEST(ResampleForExport, KeepsInputWithoutATarget) {
  const std::vector<double> x = {0.5, -0.5, 0.25};
  // Targets 0 and −1 mean no target, and 44100 equals the source rate; all three return the input
  // unchanged.
  for (int target : {0, -1, 44100}) {
    Resampled r = ResampleForExport(x, 44100, target);
    EXPECT_EQ(r.Samples, x);
    EXPECT_EQ(r.SampleRate, 44100);
  }
  Resampled r = ResampleForExport(std::vector<double>(4, 1.0), 44100, 22050);
  EXPECT_EQ(r.Samples.size(), 2u);
  EXPECT_EQ(r.SampleRate, 22050);
}

TEST(AnalysisGate, SizeFollowsProcessorCount) {
  // The permit count expects 1 for up to 3 processors and 6 for 8.
  EXPECT_EQ(sync::AnalysisPermits(1), 1u);
  EXPECT_EQ(sync::AnalysisPermits(2), 1u);
  EXPECT_EQ(sync::AnalysisPermits(3), 1u);
  EXPECT_EQ(sync::AnalysisPermits(8), 6u);
  EXPECT_GE(maxDSPConcurrency(), 1);
}

// The peak number of tasks inside the gate at once, and the waiter indices in the order they were
// admitted.
struct GateRun {
  int most = 0;
  std::vector<int> admitted;
};

// Fills a gate of k slots, queues `waiters` tasks one after another, then
// lets them through; reports the highest concurrency and the admission order.
GateRun RunThroughGate(int k, int waiters) {
  sync::Semaphore gate{size_t(k)};
  std::atomic<int> running{0}, most{0};
  std::mutex mu;
  GateRun out;
  std::atomic<bool> release{false};
  std::vector<std::jthread> holders;
  for (int i = 0; i < k; ++i) {
    // Each holder takes a slot and spins until release, so the gate is full before any waiter
    // arrives.
    holders.emplace_back([&] { runGated(gate, [&] { while (!release) std::this_thread::yield(); }); });
  }
  while (gate.Available() != 0) std::this_thread::yield();
  std::vector<std::jthread> queued;
  // A waiter starts only after the previous one shows up in Waiting(), which fixes the arrival
  // order as 0, 1, 2 and so on.
  for (int i = 0; i < waiters; ++i) {
    queued.emplace_back([&, i] {
      runGated(gate, [&, i] {
        {
          std::lock_guard lock(mu);
          out.admitted.push_back(i);
        }
        int now = ++running;
        int prev = most.load();
        // Lock-free running maximum that retries only while this count is higher than the stored
        // peak.
        while (now > prev && !most.compare_exchange_weak(prev, now)) {
        }
        // The sleep keeps admitted tasks inside long enough to overlap, if the limit allowed it.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        --running;
      });
    });
    while (gate.Waiting() != size_t(i + 1)) std::this_thread::yield();
  }
  release = true;
  // Destroying a jthread joins it, so the peak is read only after every holder and waiter has
  // finished.
  holders.clear();
  queued.clear();
  out.most = most.load();
  return out;
}

TEST(AnalysisGate, OneSlotAdmitsStrictlyInArrivalOrder) {
  GateRun r = RunThroughGate(1, 6);
  EXPECT_EQ(r.most, 1);
  EXPECT_EQ(r.admitted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(AnalysisGate, NeverMoreThanKAtOnce) {
  GateRun r = RunThroughGate(3, 9);
  EXPECT_LE(r.most, 3);
  ASSERT_EQ(r.admitted.size(), 9u);
}

TEST(AnalysisGate, SlotIsReturnedWhenTheTaskThrows) {
  sync::Semaphore gate(1);
  // The exception must propagate out of runGated, and the slot must still come back.
  EXPECT_THROW(runGated(gate, [] { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_EQ(gate.Available(), 1u);
}

}  // namespace
}  // namespace mt::analysis
