#include "services/analysis/fft.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <shared_mutex>
#include <utility>

namespace mt::analysis {

namespace {

std::shared_mutex twiddle_mu;
std::map<size_t, std::unique_ptr<const twiddleTable>>& TwiddleCache() {
  static auto* cache = new std::map<size_t, std::unique_ptr<const twiddleTable>>();
  return *cache;
}

// Pairs beyond this many are dropped rather than kept.
constexpr size_t kPoolLimit = 64;
std::mutex pool_mu;
std::vector<fftScratch>& Pool() {
  static auto* pool = new std::vector<fftScratch>();
  return *pool;
}

}  // namespace

size_t nextPow2(size_t length) {
  size_t p = 1;
  while (p < length) p <<= 1;
  return p;
}

const twiddleTable& twiddlesFor(size_t n) {
  {
    std::shared_lock lock(twiddle_mu);
    auto it = TwiddleCache().find(n);
    if (it != TwiddleCache().end()) return *it->second;
  }
  auto table = std::make_unique<twiddleTable>();
  for (size_t m = 2; m <= n; m <<= 1) {
    const double a = -2.0 * std::numbers::pi / double(m);
    table->wr.push_back(std::cos(a));
    table->wi.push_back(std::sin(a));
  }
  std::unique_lock lock(twiddle_mu);
  // A table built meanwhile by another thread is equal; keep the stored one
  // so that references handed out stay valid.
  auto [it, inserted] = TwiddleCache().try_emplace(n, std::move(table));
  return *it->second;
}

void fft(std::span<double> re, std::span<double> im) {
  const size_t n = re.size();
  if (n < 2 || im.size() != n) return;
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t b = n >> 1;
    while (j & b) {
      j &= ~b;
      b >>= 1;
    }
    j |= b;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  const twiddleTable& tw = twiddlesFor(n);
  // The factor of butterfly j of a stage is the stage's step raised to j by
  // repeated multiplication from 1, the same in every block: it is
  // advanced once per stage into this list and read by all blocks (the
  // same values as advancing it anew in each block).
  thread_local std::vector<double> fr, fi;
  if (fr.size() < n / 2) {
    fr.resize(n / 2);
    fi.resize(n / 2);
  }
  size_t s = 0;
  for (size_t m = 2; m <= n; m <<= 1, ++s) {
    const double wr = tw.wr[s];
    const double wi = tw.wi[s];
    const size_t half = m >> 1;
    double cr = 1.0;
    double ci = 0.0;
    for (size_t j = 0; j < half; ++j) {
      fr[j] = cr;
      fi[j] = ci;
      const double nr = cr * wr - ci * wi;
      ci = cr * wi + ci * wr;
      cr = nr;
    }
    const double* __restrict wr_j = fr.data();
    const double* __restrict wi_j = fi.data();
    for (size_t b = 0; b < n; b += m) {
      // Four distinct ranges: the lower and upper halves of the block in
      // each array (element-wise work, so vector units may take it).
      double* __restrict ar = re.data() + b;
      double* __restrict ai = im.data() + b;
      double* __restrict br = re.data() + b + half;
      double* __restrict bi = im.data() + b + half;
      for (size_t j = 0; j < half; ++j) {
        const double tr = wr_j[j] * br[j] - wi_j[j] * bi[j];
        const double ti = wr_j[j] * bi[j] + wi_j[j] * br[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] = ar[j] + tr;
        ai[j] = ai[j] + ti;
      }
    }
  }
}

fftScratch getScratch(size_t n) {
  fftScratch s;
  {
    std::lock_guard lock(pool_mu);
    if (!Pool().empty()) {
      s = std::move(Pool().back());
      Pool().pop_back();
    }
  }
  if (s.re.capacity() < n || s.im.capacity() < n) {
    s.re.assign(n, 0.0);
    s.im.assign(n, 0.0);
  } else {
    s.re.assign(n, 0.0);  // within capacity: no allocation
    s.im.assign(n, 0.0);
  }
  return s;
}

void putScratch(fftScratch&& s) {
  std::lock_guard lock(pool_mu);
  if (Pool().size() < kPoolLimit) Pool().push_back(std::move(s));
}

std::vector<double>& magnitudeSpectrumInto(std::vector<double>& out, std::span<const double> frame,
                                          std::span<const double> window) {
  const size_t n = nextPow2(frame.size());
  fftScratch s = getScratch(n);
  for (size_t i = 0; i < frame.size(); ++i) {
    const double w = i < window.size() ? window[i] : 1.0;
    s.re[i] = frame[i] * w;
  }
  fft(s.re, s.im);
  const size_t half = n / 2;
  if (out.capacity() < half) out = std::vector<double>();
  out.resize(half);
  for (size_t k = 0; k < half; ++k) out[k] = std::sqrt(s.re[k] * s.re[k] + s.im[k] * s.im[k]);
  putScratch(std::move(s));
  return out;
}

std::vector<double> magnitudeSpectrum(std::span<const double> frame, std::span<const double> window) {
  std::vector<double> out;
  magnitudeSpectrumInto(out, frame, window);
  return out;
}

}  // namespace mt::analysis
