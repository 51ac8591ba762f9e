// The spectrogram grid as a picture: a fixed nine-stop palette from black
// through purple and orange to pale yellow, high frequencies at the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "services/analysis/spectrogram.h"

namespace mt::analysis {

struct RGBAImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width × Height × 4, row after row
};

// One pixel per grid value: x is the column, y the row.
RGBAImage RenderSpectrogramPNG(const Spectrogram& s);

// The image as PNG bytes (8-bit RGBA).
Result<std::string> EncodePNG(const RGBAImage& image);

// Renders, encodes and writes the PNG through a temporary file beside
// `path` that then replaces it.
Result<void> WriteSpectrogramPNG(const std::string& path, const Spectrogram& s);

}  // namespace mt::analysis
