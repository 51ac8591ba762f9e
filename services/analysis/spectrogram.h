// A whole file as a fixed-size spectrogram grid (columns over time, rows
// over frequency, values in dB from −120 to 0), computed while streaming:
// memory depends on the grid, not on the file's length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::analysis {

struct Spectrogram {
  int Width = 0;   // columns
  int Height = 0;  // rows
  int SampleRate = 0;  // 44,100 when the source gave none
  int Channels = 0;
  int64_t Frames = 0;   // frames streamed, at least 1
  double Duration = 0;  // Frames / SampleRate
  double MaxFreq = 0;   // SampleRate / 2
  double MinDb = -120;
  // Width × Height values, column after column: column c, row r at
  // c × Height + r; row 0 is the highest band.
  std::vector<float> Db;
  std::vector<double> AvgDb;  // average spectrum per FFT bin, dB (bin 0 = 0 Hz)
  double BinHz = 0;           // SampleRate / FFT size
};

struct SpectrogramSize {
  int width = 0;
  int height = 0;
  int fft_size = 0;
};
// Width ≤ 0 → 1,024, limited to 16..4,096; height ≤ 0 → 512, limited to
// 16..2,048; FFT size ≤ 0 → 2,048, limited to 256..16,384, then raised to a
// power of two.
SpectrogramSize normalizeSpectrogramSize(int width, int height, int fft_size);

// Streams the file once (three times when its length cannot be told in
// advance: once to count the frames). Failures of the streaming decoder
// come back unchanged; a file that delivers no audio fails with
// "spectrogram: no audio decoded: PATH".
Result<Spectrogram> ComputeSpectrogram(const std::string& path, int width, int height, int fft_size);

// The grid computation fed by hand, for callers that already stream (and
// for tests). begin once, then add once per frame, then finish.
class SpectrogramStream {
 public:
  SpectrogramStream(int width, int height, int fft_size, int64_t forced_frames = 0);
  void begin(int channels, int sample_rate, int64_t expected_frames);
  void add(float mono);
  Spectrogram finish();
  bool begun() const { return begun_; }
  int64_t frames() const { return received_; }
  int64_t expected() const { return expected_; }

 private:
  void Analyze();
  void Advance();
  void EmitColumn();
  int64_t ShotFrame() const;

  int width_, height_, n_, bins_;
  int sample_rate_ = 0, channels_ = 0;
  int64_t forced_ = 0, expected_ = 1, received_ = 0;
  bool begun_ = false;
  std::vector<double> ring_;
  size_t ring_pos_ = 0;
  std::vector<double> window_, frame_, mag_;
  std::vector<double> row_sums_;
  int column_analyses_ = 0;
  std::vector<double> bin_sums_;
  int64_t analyses_ = 0;
  std::vector<float> grid_;
  int column_ = 0, shot_ = 0, shots_ = 1;
  double step_ = 0;
  int64_t next_frame_ = 0;
  std::vector<int> row_first_, row_end_;
  double reference_ = 1;
};

// dB of a magnitude against a reference: −120 for 0 or less, else
// 20·log10(m / ref) limited to −120..0.
double magToDb(double magnitude, double reference);

}  // namespace mt::analysis
