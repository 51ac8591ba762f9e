// The radix-2 fast Fourier transform, its per-size twiddle cache, a pool of
// transform scratch pairs and the magnitude spectrum of one frame.
//
// Everything here may be called from any number of threads. The twiddle
// cache only grows (one entry per transform size in use, kept for the life
// of the process); scratch pairs circulate through the pool.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace mt::analysis {

// The working arrays of one transform, of equal length.
struct fftScratch {
  std::vector<double> re;
  std::vector<double> im;
};

// Entry s holds cos(−2π/m) and sin(−2π/m) for the stage of butterfly size
// m = 2^(s+1), up to the transform size (log2 n entries).
struct twiddleTable {
  std::vector<double> wr;
  std::vector<double> wi;
};

// The smallest power of two not below `length`, starting from 1.
size_t nextPow2(size_t length);

// Forward transform in place, no scaling. `re` and `im` have the same
// power-of-two length; lengths below 2 are left unchanged.
void fft(std::span<double> re, std::span<double> im);

// The cached table of size n, built on first use.
const twiddleTable& twiddlesFor(size_t n);

// A pair of n zeros from the pool (new when the pool is empty). Give it
// back with putScratch when done.
fftScratch getScratch(size_t n);
void putScratch(fftScratch&& s);

// The magnitude spectrum of `frame`: n/2 values for n = nextPow2(frame
// length), bin k at k × rate / n Hz, not normalised, no Nyquist value.
// Sample i is multiplied by window[i] when i is below the window's length,
// else by 1; the frame is zero padded to n. The result is written into
// `out` (resized) when its capacity suffices, else into a new list; the
// caller passes the previous frame's list back to avoid allocations.
std::vector<double>& magnitudeSpectrumInto(std::vector<double>& out, std::span<const double> frame,
                                          std::span<const double> window = {});
std::vector<double> magnitudeSpectrum(std::span<const double> frame, std::span<const double> window = {});

}  // namespace mt::analysis
