/*
 * Decodes PNG and JPEG from an open FILE into rows of 16-bit premultiplied RGBA, reads image
 * sizes, and encodes 8-bit RGBA as JPEG. Sniff picks the format from the first bytes and seeks
 * back, so each entry point starts at the file's current position. Both libraries report fatal
 * errors through a handler that formats a message into a per-read struct and longjmps to the
 * setjmp of the helper that made the library call. That helper returns false, and the caller turns
 * the stored message into a Fail. The Read and Write structs free library state in their
 * destructors.
 */
#include "services/analysis/image_codec.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace mt::analysis {
namespace {

// --- PNG -------------------------------------------------------------------

struct PngErr {
  // Target of PngError's longjmp; message is filled in before the jump.
  std::jmp_buf jump;
  char message[256] = {};
};

// libpng expects this handler never to return; the longjmp lands at whichever setjmp, in PngHeader
// or PngRows, was set last.
void PngError(png_structp png, png_const_charp msg) {
  auto* err = static_cast<PngErr*>(png_get_error_ptr(png));
  std::snprintf(err->message, sizeof err->message, "png: %s", msg);
  std::longjmp(err->jump, 1);
}
// Warnings are dropped so that they neither print nor fail the read.
void PngWarning(png_structp, png_const_charp) {}

// Plain data only between setjmp and the libpng calls: a longjmp must not
// skip a destructor.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngErr err;
  // Runs on every exit, including after a longjmp, because PngRead lives in DecodeImage's frame
  // rather than in the helpers.
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool PngSetUp(PngRead& r, std::FILE* f) {
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.err, PngError, PngWarning);
  if (r.png == nullptr) return false;
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) return false;
  png_init_io(r.png, f);
  // Raises libpng's width and height limits to the largest int, so its default limits do not
  // refuse large images.
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  return true;
}

// Reads the header; false with the message on a failure.
bool PngHeader(PngRead& r, std::FILE* f, png_uint_32& w, png_uint_32& h) {
  if (!PngSetUp(r, f)) {
    std::snprintf(r.err.message, sizeof r.err.message, "png: out of memory");
    return false;
  }
  // setjmp returns nonzero when PngError jumps back, so a parse error in png_read_info ends here
  // with the message already stored.
  if (setjmp(r.err.jump)) return false;
  png_read_info(r.png, r.info);
  w = png_get_image_width(r.png, r.info);
  h = png_get_image_height(r.png, r.info);
  return true;
}

// Sets the output to 16-bit RGBA and reads every row into `rows` (one
// reused row, or the whole image when interlaced), calling `emit`.
bool PngRows(PngRead& r, std::vector<uint16_t>& buf, std::vector<png_bytep>& rows, int& passes_out, png_uint_32 w, png_uint_32 h,
             void (*emit)(void*, png_uint_32, const uint16_t*, png_uint_32), void* ctx) {
  // A fresh setjmp is needed: the one in PngHeader belongs to a frame that has already returned.
  if (setjmp(r.err.jump)) return false;
  png_set_expand(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_expand_16(r.png);
  // After expand, gray_to_rgb and expand_16, every pixel has three 16-bit channels; add_alpha
  // supplies an opaque 0xffff only where alpha is missing, giving 4 values (8 bytes) per pixel.
  png_set_add_alpha(r.png, 0xffff, PNG_FILLER_AFTER);
  png_set_swap(r.png);  // native little-endian 16-bit values
  // png_set_interlace_handling returns more than 1 for an interlaced image, whose rows are final
  // only after the last pass, so such images are read whole; 1 lets rows be emitted one at a time.
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  passes_out = passes;
  // stride counts uint16 values, not bytes: w=100 gives 400 values, i.e. 800 bytes, the size of
  // one 16-bit RGBA row.
  const size_t stride = size_t(w) * 4;
  if (passes <= 1) {
    buf.resize(stride);
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(r.png, reinterpret_cast<png_bytep>(buf.data()), nullptr);
      emit(ctx, y, buf.data(), w);
    }
  } else {
    buf.resize(stride * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(buf.data() + stride * y);
    png_read_image(r.png, rows.data());
    for (png_uint_32 y = 0; y < h; ++y) emit(ctx, y, buf.data() + stride * y, w);
  }
  return true;
}

struct RowCtx {
  const ImageRow* row;
  std::vector<uint16_t> premul;
};

// Premultiplies each colour by alpha/0xffff: red 0xffff with alpha 0x8000 gives 0x8000. The
// largest product, 0xffff×0xffff, still fits in uint32.
void EmitPngRow(void* p, png_uint_32 y, const uint16_t* rgba, png_uint_32 w) {
  auto* ctx = static_cast<RowCtx*>(p);
  ctx->premul.resize(size_t(w) * 4);
  for (size_t i = 0; i < size_t(w) * 4; i += 4) {
    const uint32_t a = rgba[i + 3];
    ctx->premul[i] = uint16_t(uint32_t(rgba[i]) * a / 0xffff);
    ctx->premul[i + 1] = uint16_t(uint32_t(rgba[i + 1]) * a / 0xffff);
    ctx->premul[i + 2] = uint16_t(uint32_t(rgba[i + 2]) * a / 0xffff);
    ctx->premul[i + 3] = uint16_t(a);
  }
  (*ctx->row)(int(y), ctx->premul.data());
}

// --- JPEG ------------------------------------------------------------------

struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  // The extra bytes leave room for the "jpeg: " prefix in front of libjpeg's message.
  char message[JMSG_LENGTH_MAX + 8] = {};
};

// libjpeg's default error_exit ends the process; this one keeps the formatted text and longjmps to
// the current helper's setjmp instead.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(err->message, sizeof err->message, "jpeg: %s", text);
  std::longjmp(err->jump, 1);
}
// Silences libjpeg's warnings and trace messages.
void JpegQuiet(j_common_ptr, int) {}

struct JpegRead {
  jpeg_decompress_struct cinfo{};
  JpegErr err;
  // Set only once jpeg_create_decompress has run, because an error can jump out before it and
  // there would then be nothing to destroy.
  bool created = false;
  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool JpegHeader(JpegRead& r, std::FILE* f) {
  r.cinfo.err = jpeg_std_error(&r.err.mgr);
  r.err.mgr.error_exit = JpegErrorExit;
  r.err.mgr.emit_message = JpegQuiet;
  // The setjmp comes before jpeg_create_decompress, so errors raised during creation also land
  // here.
  if (setjmp(r.err.jump)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  jpeg_stdio_src(&r.cinfo, f);
  jpeg_read_header(&r.cinfo, TRUE);
  return true;
}

bool JpegRows(JpegRead& r, std::vector<uint8_t>& line, std::vector<uint16_t>& out, const ImageRow& row) {
  if (setjmp(r.err.jump)) return false;
  jpeg_decompress_struct& c = r.cinfo;
  // CMYK and YCCK sources are decoded as CMYK and everything else as RGBA; both use 4 bytes per
  // pixel, so line holds w*4 bytes.
  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&c);
  const size_t w = c.output_width;
  line.resize(w * 4);
  out.resize(w * 4);
  // CMYK written with an Adobe marker is stored inverted, so each value is flipped before
  // conversion.
  const bool inverted = cmyk && c.saw_Adobe_marker;
  while (c.output_scanline < c.output_height) {
    const int y = int(c.output_scanline);
    JSAMPROW rows[1] = {line.data()};
    jpeg_read_scanlines(&c, rows, 1);
    for (size_t i = 0; i < w * 4; i += 4) {
      if (cmyk) {
        uint32_t cc = line[i], m = line[i + 1], yy = line[i + 2], k = line[i + 3];
        if (inverted) {
          cc = 255 - cc;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        // Ink is widened from 8 to 16 bits by ×0x101 (255 becomes 0xffff), and each channel is
        // (1−ink)×(1−black). For example, c=0 and k=128 give white = 0xffff−0x8080 = 0x7f7f, and
        // red = 0x7f7f.
        const uint32_t white = 0xffff - k * 0x101;
        out[i] = uint16_t((0xffff - cc * 0x101) * white / 0xffff);
        out[i + 1] = uint16_t((0xffff - m * 0x101) * white / 0xffff);
        out[i + 2] = uint16_t((0xffff - yy * 0x101) * white / 0xffff);
      } else {
        out[i] = uint16_t(line[i] * 0x101);
        out[i + 1] = uint16_t(line[i + 1] * 0x101);
        out[i + 2] = uint16_t(line[i + 2] * 0x101);
      }
      // JPEG has no alpha, so pixels are opaque and already count as premultiplied.
      out[i + 3] = 0xffff;
    }
    row(y, out.data());
  }
  jpeg_finish_decompress(&c);
  return true;
}

struct JpegWrite {
  jpeg_compress_struct cinfo{};
  JpegErr err;
  // Same role as in JpegRead: destroy only what jpeg_create_compress created.
  bool created = false;
  ~JpegWrite() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

bool JpegEncode(JpegWrite& w, std::FILE* out, int width, int height, const uint8_t* rgba, int quality) {
  w.cinfo.err = jpeg_std_error(&w.err.mgr);
  w.err.mgr.error_exit = JpegErrorExit;
  w.err.mgr.emit_message = JpegQuiet;
  if (setjmp(w.err.jump)) return false;
  jpeg_create_compress(&w.cinfo);
  w.created = true;
  jpeg_stdio_dest(&w.cinfo, out);
  w.cinfo.image_width = JDIMENSION(width);
  w.cinfo.image_height = JDIMENSION(height);
  w.cinfo.input_components = 4;
  // Four input components read as RGBX, so libjpeg skips the fourth byte; that is how alpha is
  // ignored.
  w.cinfo.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&w.cinfo);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&w.cinfo, quality, TRUE);
  jpeg_start_compress(&w.cinfo, TRUE);
  while (w.cinfo.next_scanline < w.cinfo.image_height) {
    // The row for next_scanline starts next_scanline × width × 4 bytes into rgba.
    JSAMPROW row[1] = {const_cast<uint8_t*>(rgba + size_t(w.cinfo.next_scanline) * size_t(width) * 4)};
    jpeg_write_scanlines(&w.cinfo, row, 1);
  }
  jpeg_finish_compress(&w.cinfo);
  return true;
}

Result<ImageKind> Sniff(std::FILE* f) {
  unsigned char magic[8] = {};
  // The 8-byte peek is undone with a seek, so the header readers see the signature again.
  const long start = std::ftell(f);
  const size_t n = std::fread(magic, 1, 8, f);
  std::fseek(f, start, SEEK_SET);
  if (n == 8 && png_sig_cmp(magic, 0, 8) == 0) return ImageKind::kPNG;
  // The JPEG start-of-image marker ff d8 must be followed by ff, the start of the next marker.
  if (n >= 3 && magic[0] == 0xff && magic[1] == 0xd8 && magic[2] == 0xff) return ImageKind::kJPEG;
  return Fail("image: unknown format");
}

}  // namespace

Result<ImageConfig> ReadImageConfig(std::FILE* f) {
  auto kind = Sniff(f);
  if (!kind) return Fail(kind.error());
  ImageConfig cfg;
  cfg.kind = *kind;
  if (*kind == ImageKind::kPNG) {
    // The signature and the IHDR chunk are all a size needs; libpng would
    // read on to the first image data.
    unsigned char head[24];
    // The first 24 bytes hold the 8-byte signature, the first chunk's length and type at 8 to 15
    // (which must be IHDR), then the big-endian width at 16 to 19 and height at 20 to 23.
    if (std::fread(head, 1, sizeof head, f) != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) {
      return Fail("png: invalid IHDR chunk");
    }
    const uint32_t w = (uint32_t(head[16]) << 24) | (uint32_t(head[17]) << 16) | (uint32_t(head[18]) << 8) | head[19];
    const uint32_t h = (uint32_t(head[20]) << 24) | (uint32_t(head[21]) << 16) | (uint32_t(head[22]) << 8) | head[23];
    // Sizes beyond int range are reported as 0, not as negative values.
    cfg.width = w > 0x7fffffff ? 0 : int(w);
    cfg.height = h > 0x7fffffff ? 0 : int(h);
    return cfg;
  }
  JpegRead r;
  if (!JpegHeader(r, f)) return Fail(std::string(r.err.message));
  cfg.width = int(r.cinfo.image_width);
  cfg.height = int(r.cinfo.image_height);
  return cfg;
}

Result<void> DecodeImage(std::FILE* f, const ImageRow& row) {
  auto kind = Sniff(f);
  if (!kind) return Fail(kind.error());
  if (*kind == ImageKind::kPNG) {
    PngRead r;
    png_uint_32 w = 0, h = 0;
    if (!PngHeader(r, f, w, h)) return Fail(std::string(r.err.message));
    std::vector<uint16_t> buf;
    std::vector<png_bytep> rows;
    int passes = 0;
    // RowCtx keeps one premultiplied row buffer that every EmitPngRow call reuses.
    RowCtx ctx{&row, {}};
    if (!PngRows(r, buf, rows, passes, w, h, EmitPngRow, &ctx)) return Fail(std::string(r.err.message));
    return {};
  }
  JpegRead r;
  if (!JpegHeader(r, f)) return Fail(std::string(r.err.message));
  std::vector<uint8_t> line;
  std::vector<uint16_t> out;
  if (!JpegRows(r, line, out, row)) return Fail(std::string(r.err.message));
  return {};
}

Result<void> EncodeJPEG(std::FILE* out, int width, int height, const uint8_t* rgba, int quality) {
  JpegWrite w;
  if (!JpegEncode(w, out, width, height, rgba, quality)) return Fail(std::string(w.err.message));
  return {};
}

}  // namespace mt::analysis
