/*
 * Turns the spectrogram grid into RGBA pixels through a 512-entry colour table, built once by
 * interpolating between palette stops, then encodes the pixels with libpng's simplified API and
 * writes the bytes atomically.
 */
#include "services/analysis/spectrogram_image.h"

#include <png.h>

#include <algorithm>
#include <array>

#include "base/files.h"

namespace mt::analysis {

namespace {

struct Stop {
  double pos;
  int r, g, b;
};
constexpr std::array<Stop, 9> kPalette = {{
    {0.00, 4, 3, 18},
    {0.12, 26, 12, 68},
    {0.28, 80, 18, 118},
    {0.44, 134, 32, 122},
    {0.58, 189, 55, 96},
    {0.72, 227, 100, 54},
    {0.85, 246, 160, 40},
    {0.94, 251, 214, 96},
    {1.00, 255, 253, 235},
}};

std::array<uint8_t, 3> PaletteAt(double x) {
  if (x <= 0) return {uint8_t(kPalette[0].r), uint8_t(kPalette[0].g), uint8_t(kPalette[0].b)};
  if (x >= 1) return {uint8_t(kPalette[8].r), uint8_t(kPalette[8].g), uint8_t(kPalette[8].b)};
  // The scan stops at the first stop at or above x; for x in (0, 1) one always exists because the
  // last stop is at 1.
  size_t i = 1;
  while (i < kPalette.size() && kPalette[i].pos < x) ++i;
  const Stop& a = kPalette[i - 1];
  const Stop& b = kPalette[i];
  const double t = (x - a.pos) / (b.pos - a.pos);
  // Example: x = 0.5 lies between stops 0.44 and 0.58, t ≈ 0.43, so red is 134 + 55 × 0.43,
  // truncated to 157.
  auto lerp = [t](int u, int v) { return uint8_t(int(double(u) + (double(v) - double(u)) * t)); };
  return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)};
}

const std::array<std::array<uint8_t, 3>, 512>& ColourTable() {
  static const auto table = [] {
    std::array<std::array<uint8_t, 3>, 512> t;
    // Entry 0 maps to the first stop and entry 511 to the last.
    for (size_t i = 0; i < t.size(); ++i) t[i] = PaletteAt(double(i) / 511.0);
    return t;
  }();
  return table;
}

}  // namespace

RGBAImage RenderSpectrogramPNG(const Spectrogram& s) {
  RGBAImage img;
  img.Width = s.Width;
  img.Height = s.Height;
  img.Pixels.assign(size_t(std::max(s.Width, 0)) * size_t(std::max(s.Height, 0)) * 4, 255);
  // Values span MinDb to 0; a MinDb of 0 or above falls back to a 120 dB span.
  const double range = -s.MinDb > 0 ? -s.MinDb : 120.0;
  const auto& colours = ColourTable();
  for (int c = 0; c < s.Width; ++c) {
    for (int r = 0; r < s.Height; ++r) {
      const size_t at = size_t(c) * size_t(s.Height) + size_t(r);
      // Grid values missing from Db are drawn as the bottom of the range.
      const double db = at < s.Db.size() ? double(s.Db[at]) : s.MinDb;
      // Example: −60 dB with MinDb −120 gives 60 / 120 × 511 = 255.5, entry 255; values below
      // MinDb clamp to 0.
      const long index = std::clamp(long((db - s.MinDb) / range * 511.0), 0L, 511L);
      // The grid is stored column after column and the image row after row, so the index is
      // transposed here.
      uint8_t* px = &img.Pixels[(size_t(r) * size_t(s.Width) + size_t(c)) * 4];
      px[0] = colours[size_t(index)][0];
      px[1] = colours[size_t(index)][1];
      px[2] = colours[size_t(index)][2];
      px[3] = 255;
    }
  }
  return img;
}

Result<std::string> EncodePNG(const RGBAImage& image) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != size_t(image.Width) * size_t(image.Height) * 4) {
    return Fail(std::string("png: empty or malformed image"));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.Width);
  png.height = png_uint_32(image.Height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer, libpng only reports the needed byte count in size; the second call fills
  // out.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.Pixels.data(), 0, nullptr)) {
    std::string msg = std::string("png: ") + png.message;
    png_image_free(&png);
    return Fail(msg);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.Pixels.data(), 0, nullptr)) {
    std::string msg = std::string("png: ") + png.message;
    png_image_free(&png);
    return Fail(msg);
  }
  // Trims to the bytes actually written.
  out.resize(size);
  return out;
}

Result<void> WriteSpectrogramPNG(const std::string& path, const Spectrogram& s) {
  auto bytes = EncodePNG(RenderSpectrogramPNG(s));
  if (!bytes) return Fail(bytes.error());
  return files::WriteFileAtomic(path, *bytes, 0644);
}

}  // namespace mt::analysis
