// PNG and JPEG reading (header alone, or the whole image row by row) and
// JPEG writing, over libpng and libjpeg-turbo.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/errors.h"

namespace mt::analysis {

enum class ImageKind { kPNG, kJPEG };

struct ImageConfig {
  ImageKind kind = ImageKind::kPNG;
  int width = 0;
  int height = 0;
};

// Reads only the image header from the file's current position; the kind
// comes from the content. "image: unknown format" for anything else.
Result<ImageConfig> ReadImageConfig(std::FILE* f);

// One decoded row: `width` pixels of red, green, blue and alpha as 16-bit
// values premultiplied by alpha (opaque for JPEG).
using ImageRow = std::function<void(int y, const uint16_t* rgba)>;

// Decodes the whole image from the file's current position, calling `row`
// once per row, top to bottom. Only the rows in flight are held, except for
// interlaced PNGs, which are decoded whole first.
Result<void> DecodeImage(std::FILE* f, const ImageRow& row);

// Writes an 8-bit RGBA image (alpha ignored: the pixels are premultiplied,
// so transparency comes out black) as a baseline JPEG.
Result<void> EncodeJPEG(std::FILE* out, int width, int height, const uint8_t* rgba, int quality);

}  // namespace mt::analysis
