/*
 * Builds a fixed-size dB spectrogram while audio streams in. Samples enter a ring one FFT long;
 * when the sample count reaches the next scheduled frame, the ring is unrolled oldest first and
 * transformed, and each row keeps the peak magnitude of its bin range. A column averages those
 * peaks over its one or four analyses before conversion to dB. ComputeSpectrogram feeds the stream
 * from a file.
 */
#include "services/analysis/spectrogram.h"

#include <algorithm>
#include <cmath>

#include "base/textfmt.h"
#include "services/analysis/fft.h"
#include "services/analysis/stream.h"
#include "services/analysis/window.h"

namespace mt::analysis {

double magToDb(double magnitude, double reference) {
  if (magnitude <= 0) return -120;
  return std::clamp(20.0 * std::log10(magnitude / reference), -120.0, 0.0);
}

SpectrogramSize normalizeSpectrogramSize(int width, int height, int fft_size) {
  SpectrogramSize s;
  s.width = std::clamp(width <= 0 ? 1024 : width, 16, 4096);
  s.height = std::clamp(height <= 0 ? 512 : height, 16, 2048);
  // Example: 3,000 stays within 256..16,384 and rises to 4,096.
  s.fft_size = int(nextPow2(size_t(std::clamp(fft_size <= 0 ? 2048 : fft_size, 256, 16384))));
  return s;
}

SpectrogramStream::SpectrogramStream(int width, int height, int fft_size, int64_t forced_frames)
    : width_(width), height_(height), n_(fft_size), bins_(fft_size / 2), forced_(forced_frames) {
  window_ = hann(size_t(n_));
  double sum = 0;
  for (double w : window_) sum += w;
  // Half the window's sum is the dB reference; 1 is used if that sum is not positive.
  reference_ = sum / 2 > 0 ? sum / 2 : 1;
  ring_.assign(size_t(n_), 0.0);
  frame_.assign(size_t(n_), 0.0);
  row_sums_.assign(size_t(height_), 0.0);
  bin_sums_.assign(size_t(bins_), 0.0);
  grid_.assign(size_t(width_) * size_t(height_), -120.0f);
  row_first_.resize(size_t(height_));
  row_end_.resize(size_t(height_));
  for (int r = 0; r < height_; ++r) {
    // Row 0 covers the top bins: with 16 rows and 128 bins, row 0 spans bins 120 to 127 and row 15
    // spans bins 0 to 7.
    const int first = int(double(height_ - r - 1) / double(height_) * double(bins_));
    int end = std::min(bins_, int(std::ceil(double(height_ - r) / double(height_) * double(bins_))));
    if (end <= first) end = first + 1;
    row_first_[size_t(r)] = first;
    row_end_[size_t(r)] = end;
  }
}

int64_t SpectrogramStream::ShotFrame() const {
  // Shot s of column c falls at ((s + 0.5) / shots + c) × step, plus half an FFT, so that the n
  // samples in the ring when it fires are centred on that time.
  return int64_t(((0.5 + double(shot_)) / double(shots_) + double(column_)) * step_) + n_ / 2;
}

void SpectrogramStream::begin(int channels, int sample_rate, int64_t expected_frames) {
  begun_ = true;
  channels_ = channels;
  sample_rate_ = sample_rate;
  expected_ = std::max<int64_t>(1, forced_ > 0 ? forced_ : expected_frames);
  step_ = double(expected_) / double(width_);
  // A column wider than one FFT gets four evenly spaced analyses, else one.
  shots_ = step_ > double(n_) ? 4 : 1;
  next_frame_ = int64_t((0.5 / double(shots_)) * step_) + n_ / 2;
}

void SpectrogramStream::add(float mono) {
  ring_[ring_pos_] = double(mono);
  // After the write, ring_pos_ names the oldest sample, which Analyze reads first.
  ring_pos_ = (ring_pos_ + 1) % ring_.size();
  ++received_;
  // A loop, not an if: when a column spans under one sample (step < 1), a single sample can be due
  // for several analyses.
  while (column_ < width_ && received_ >= next_frame_) {
    Analyze();
    Advance();
  }
}

void SpectrogramStream::Analyze() {
  const size_t n = ring_.size();
  for (size_t i = 0; i < n; ++i) frame_[i] = ring_[(ring_pos_ + i) % n];
  magnitudeSpectrumInto(mag_, frame_, window_);
  for (int k = 0; k < bins_; ++k) bin_sums_[size_t(k)] += mag_[size_t(k)];
  ++analyses_;
  for (int r = 0; r < height_; ++r) {
    double top = 0;
    for (int k = row_first_[size_t(r)]; k < row_end_[size_t(r)] && k < bins_; ++k) top = std::max(top, mag_[size_t(k)]);
    row_sums_[size_t(r)] += top;
  }
  ++column_analyses_;
}

void SpectrogramStream::Advance() {
  ++shot_;
  if (shot_ >= shots_) {
    EmitColumn();
    shot_ = 0;
    ++column_;
  }
  // Once the last column is emitted nothing more is scheduled, so later samples only fill the
  // ring.
  if (column_ < width_) next_frame_ = ShotFrame();
}

void SpectrogramStream::EmitColumn() {
  for (int r = 0; r < height_; ++r) {
    const double v = column_analyses_ > 0 ? magToDb(row_sums_[size_t(r)] / double(column_analyses_), reference_) : -120.0;
    grid_[size_t(column_) * size_t(height_) + size_t(r)] = float(v);
    row_sums_[size_t(r)] = 0;
  }
  column_analyses_ = 0;
}

Spectrogram SpectrogramStream::finish() {
  if (column_ < width_) {
    // A stream that ended before this column's first shot is analysed once from the ring as it
    // stands.
    if (column_analyses_ == 0) Analyze();
    EmitColumn();
    const size_t h = size_t(height_);
    // Columns the stream never reached repeat the last emitted one.
    for (int c = column_ + 1; c < width_; ++c) {
      std::copy_n(grid_.begin() + std::ptrdiff_t(size_t(column_) * h), h, grid_.begin() + std::ptrdiff_t(size_t(c) * h));
    }
    column_ = width_;
  }
  Spectrogram s;
  s.Width = width_;
  s.Height = height_;
  s.SampleRate = sample_rate_ > 0 ? sample_rate_ : 44100;
  s.Channels = channels_;
  s.Frames = std::max<int64_t>(1, received_);
  s.Duration = double(s.Frames) / double(s.SampleRate);
  s.MaxFreq = double(s.SampleRate) / 2;
  s.MinDb = -120;
  s.Db = std::move(grid_);
  s.AvgDb.resize(size_t(bins_));
  const double count = analyses_ > 0 ? double(analyses_) : 1.0;
  for (int k = 0; k < bins_; ++k) s.AvgDb[size_t(k)] = magToDb(bin_sums_[size_t(k)] / count, reference_);
  s.BinHz = double(s.SampleRate) / double(n_);
  return s;
}

namespace {

Result<void> StreamInto(const std::string& path, SpectrogramStream& st) {
  return streamAudio(
      path, [&](int channels, int rate, int, int64_t expected) { st.begin(channels, rate, expected); },
      [&](float mono, float, float) { st.add(mono); });
}

}  // namespace

Result<Spectrogram> ComputeSpectrogram(const std::string& path, int width, int height, int fft_size) {
  const SpectrogramSize size = normalizeSpectrogramSize(width, height, fft_size);
  SpectrogramStream st(size.width, size.height, size.fft_size);
  if (auto r = StreamInto(path, st); !r) return Fail(r.error());
  if (!st.begun()) return Fail(Sprintf("spectrogram: no audio decoded: %s", path));
  // An expected count of 1 with more frames received means the decoder announced no usable length;
  // the file is counted, then streamed again with that count forced.
  if (st.expected() == 1 && st.frames() > 1) {
    int64_t counted = 0;
    auto r = streamAudio(path, [](int, int, int, int64_t) {}, [&](float, float, float) { ++counted; });
    if (!r) return Fail(r.error());
    SpectrogramStream again(size.width, size.height, size.fft_size, counted);
    if (auto r2 = StreamInto(path, again); !r2) return Fail(r2.error());
    return again.finish();
  }
  return st.finish();
}

}  // namespace mt::analysis
