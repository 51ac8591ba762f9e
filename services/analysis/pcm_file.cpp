/*
 * Reads uncompressed WAV and AIFF/AIFF-C audio through stdio. Open opens the file, takes its size
 * from fstat and runs that container's chunk walker, which fills PcmHeader and stops once it has
 * seen both the format chunk and the first data chunk. A header that does not parse leaves its
 * flags false; it does not make Open fail. Read seeks to data_offset once, bounds the data by the
 * declared size and by the real end of the file, and turns whole values of the stored width and
 * byte order into doubles. Valid and Duration judge the parsed header without touching the file.
 */
#include "services/analysis/pcm_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "services/analysis/bytes.h"

namespace mt::analysis {
namespace {

// Values of the fmt chunk's format field; for the extensible code, the real code is the first two
// bytes of the subformat at offset 24 of the chunk body.
constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

bool ReadExact(std::FILE* f, void* dst, size_t n) { return std::fread(dst, 1, n, f) == n; }

}  // namespace

// Byte 0 holds the sign bit and a 15-bit exponent biased by 16383, and the 64-bit mantissa has an
// explicit integer bit, hence the further 63. Example: 44100 is exponent 16398 with mantissa
// 44100·2^48, so ldexp gives 44100·2^48·2^(16398−16383−63) = 44100. Negative, zero, non-finite,
// below-1 or above-int values give 0, and fractions are truncated.
int AIFFRate(const unsigned char* p) {
  const int exponent = ((p[0] & 0x7f) << 8) | p[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | p[i];
  if ((p[0] & 0x80) != 0 || mantissa == 0) return 0;
  const double v = std::ldexp(double(mantissa), exponent - 16383 - 63);
  if (!std::isfinite(v) || v < 1 || v > double(std::numeric_limits<int>::max())) return 0;
  return int(v);
}

Result<std::unique_ptr<PcmFile>> PcmFile::Open(const std::string& path, PcmContainer container) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Fail(PathError("open", path, errno));
  // If fstat fails, the size stays 0, so neither chunk walk runs and the header stays unparsed.
  struct stat st{};
  int64_t size = 0;
  if (::fstat(::fileno(f), &st) == 0) size = st.st_size;
  std::unique_ptr<PcmFile> pf(new PcmFile(f, container, size));
  if (container == PcmContainer::kWAV) {
    pf->ParseWAV();
  } else {
    pf->ParseAIFF();
  }
  return pf;
}

PcmFile::~PcmFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool PcmFile::Seek(int64_t offset) { return ::fseeko(file_, off_t(offset), SEEK_SET) == 0; }

void PcmFile::ParseWAV() {
  unsigned char riff[12];
  if (!ReadExact(file_, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return;
  }
  int64_t pos = 12;
  bool have_fmt = false;
  // Chunks are walked by their declared sizes, and the loop runs only while an 8-byte chunk header
  // fits inside the file.
  while (pos + 8 <= file_size_) {
    unsigned char head[8];
    if (!Seek(pos) || !ReadExact(file_, head, 8)) break;
    const int64_t size = LE32(head + 4);
    const int64_t body = pos + 8;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16) break;
      unsigned char fmt[40] = {};
      // At most 40 bytes are read: 16 for the basic fields and up to 26 to reach the extensible
      // subformat code; bytes past a shorter chunk stay zero.
      const size_t want = size_t(std::min<int64_t>(size, 40));
      if (!ReadExact(file_, fmt, want)) break;
      uint16_t code = LE16(fmt);
      if (code == kFormatExtensible && want >= 26) code = LE16(fmt + 24);
      header_.channels = LE16(fmt + 2);
      const uint32_t rate = LE32(fmt + 4);
      header_.sample_rate = rate > uint32_t(std::numeric_limits<int>::max()) ? 0 : int(rate);
      header_.avg_bytes_per_sec = LE32(fmt + 8);
      header_.bits = LE16(fmt + 14);
      header_.is_float = code == kFormatFloat;
      // Integer PCM and float of 32 or 64 bits count as known; integer data wider than 32 bits
      // does not, and 8-bit data is taken as unsigned.
      header_.encoding_known = code == kFormatPCM || (code == kFormatFloat && (header_.bits == 32 || header_.bits == 64));
      if (!header_.is_float && header_.bits > 32) header_.encoding_known = false;
      header_.unsigned8 = header_.bits == 8;
      have_fmt = true;
      header_.parsed = true;
    } else if (std::memcmp(head, "data", 4) == 0 && !header_.has_data) {
      header_.has_data = true;
      header_.data_offset = body;
      header_.data_size = size;
    }
    if (have_fmt && header_.has_data) break;
    // An odd size adds one pad byte: a 9-byte chunk at 12 moves the walk to 12 + 8 + 9 + 1 = 30.
    pos = body + size + (size & 1);
  }
}

void PcmFile::ParseAIFF() {
  unsigned char form[12];
  if (!ReadExact(file_, form, 12) || std::memcmp(form, "FORM", 4) != 0) return;
  const bool aifc = std::memcmp(form + 8, "AIFC", 4) == 0;
  if (!aifc && std::memcmp(form + 8, "AIFF", 4) != 0) return;
  // AIFF samples are big-endian unless an AIFF-C compression type of "sowt" says otherwise.
  header_.big_endian = true;
  int64_t pos = 12;
  while (pos + 8 <= file_size_) {
    unsigned char head[8];
    if (!Seek(pos) || !ReadExact(file_, head, 8)) break;
    const int64_t size = BE32(head + 4);
    const int64_t body = pos + 8;
    if (std::memcmp(head, "COMM", 4) == 0) {
      // COMM needs at least 18 bytes; the AIFF-C compression type follows at offset 18, so up to
      // 22 bytes are read.
      if (size < 18) break;
      unsigned char comm[22] = {};
      const size_t want = size_t(std::min<int64_t>(size, 22));
      if (!ReadExact(file_, comm, want)) break;
      // Channels and bits are read as signed 16-bit values, and negative ones become 0, which
      // Valid then rejects.
      header_.channels = int16_t(BE16(comm));
      if (header_.channels < 0) header_.channels = 0;
      header_.sample_frames = BE32(comm + 2);
      header_.bits = int16_t(BE16(comm + 6));
      if (header_.bits < 0) header_.bits = 0;
      header_.sample_rate = AIFFRate(comm + 8);
      header_.encoding_known = header_.bits <= 32;
      if (aifc) {
        if (want < 22) {
          header_.encoding_known = false;
        } else if (std::memcmp(comm + 18, "sowt", 4) == 0) {
          header_.big_endian = false;
        } else if (std::memcmp(comm + 18, "NONE", 4) != 0) {
          header_.encoding_known = false;
        }
      }
      header_.parsed = true;
    } else if (std::memcmp(head, "SSND", 4) == 0 && !header_.has_data) {
      unsigned char ssnd[8];
      if (size < 8 || !ReadExact(file_, ssnd, 8)) break;
      // The SSND body starts with an offset and a block size, and the samples begin offset bytes
      // after those 8. Example: body at 100, size 1008 and offset 0 give data at 108 of 1000
      // bytes.
      const int64_t offset = BE32(ssnd);
      header_.has_data = true;
      header_.data_offset = body + 8 + offset;
      header_.data_size = std::max<int64_t>(0, size - 8 - offset);
    }
    if (header_.parsed && header_.has_data) break;
    pos = body + size + (size & 1);
  }
}

bool PcmFile::Valid() const {
  return header_.parsed && header_.channels >= 1 && header_.sample_rate > 0 && header_.bits >= 8 &&
         header_.encoding_known && Duration() > 0;
}

// Neither formula looks at the real file length, so a truncated file still reports its declared
// duration.
double PcmFile::Duration() const {
  if (container_ == PcmContainer::kWAV) {
    if (!header_.has_data || header_.avg_bytes_per_sec <= 0) return 0;
    return double(header_.data_size) / double(header_.avg_bytes_per_sec);
  }
  if (header_.sample_rate <= 0) return 0;
  return double(header_.sample_frames) / double(header_.sample_rate);
}

PcmRead PcmFile::Read(double* out, size_t max_values) {
  PcmRead r;
  if (!header_.has_data || !header_.encoding_known) {
    r.end = ReadEnd::kEnd;
    return r;
  }
  // Only on the first call is remaining_ cut at the file end and the file positioned; later calls
  // go on from where fread stopped.
  if (!positioned_) {
    positioned_ = true;
    remaining_ = std::max<int64_t>(0, std::min(header_.data_size, file_size_ - header_.data_offset));
    if (!Seek(header_.data_offset)) {
      r.end = ReadEnd::kError;
      r.error = SysError("seek", errno);
      return r;
    }
  }
  const int bits = header_.bits == 0 ? 16 : header_.bits;
  const size_t width = size_t((bits + 7) / 8);
  // Only whole values are read: with 24-bit data (width 3), 1000 values asked and 10 bytes left,
  // want is min(3000, 9) = 9.
  const int64_t want = std::min<int64_t>(int64_t(max_values * width), remaining_ - remaining_ % int64_t(width));
  if (want <= 0) {
    r.end = ReadEnd::kEnd;
    return r;
  }
  buf_.resize(size_t(want));
  const size_t got = std::fread(buf_.data(), 1, size_t(want), file_);
  // A short read without a stream error means end of file; in both cases the bytes that did arrive
  // are still converted below.
  if (got < size_t(want)) {
    if (std::ferror(file_)) {
      r.end = ReadEnd::kError;
      r.error = SysError("read", errno);
    } else {
      r.end = ReadEnd::kEnd;
    }
  }
  remaining_ -= int64_t(got);
  // Less than one value left ends the read now, so the caller gets kEnd with this batch rather
  // than an empty batch on the next call.
  if (remaining_ < int64_t(width) && r.end == ReadEnd::kMore) r.end = ReadEnd::kEnd;
  const size_t n = got / width;
  const unsigned char* p = buf_.data();
  const bool be = header_.big_endian;
  if (header_.is_float) {
    for (size_t i = 0; i < n; ++i, p += width) {
      unsigned char b[8];
      // Float bytes are put in little-endian order before being copied into a float or a double.
      for (size_t k = 0; k < width; ++k) b[k] = be ? p[width - 1 - k] : p[k];
      if (width == 4) {
        float v;
        std::memcpy(&v, b, 4);
        out[i] = v;
      } else {
        double v;
        std::memcpy(&v, b, 8);
        out[i] = v;
      }
    }
  } else {
    // Bytes are assembled big-endian into u, shifted so the value's sign bit sits at bit 63, then
    // shifted back arithmetically. Example: 16-bit 0xFFFF gives shift 48, v = −1, and −1·2^−15.
    // For unsigned 8-bit data, 0 becomes −128 and so −1.0.
    const double scale = std::ldexp(1.0, -(bits - 1));
    const int shift = int(64 - 8 * width);
    for (size_t i = 0; i < n; ++i, p += width) {
      uint64_t u = 0;
      for (size_t k = 0; k < width; ++k) u = (u << 8) | (be ? p[k] : p[width - 1 - k]);
      int64_t v;
      if (width == 1 && header_.unsigned8) {
        v = int64_t(u) - 128;
      } else {
        v = int64_t(u << shift) >> shift;  // sign-extend
      }
      out[i] = double(v) * scale;
    }
  }
  r.filled = n;
  return r;
}

}  // namespace mt::analysis
