/*
 * Reads embedded cover art from audio files and saves it as an image file. ExtractArtwork picks a
 * reader by file extension: ID3v2 APIC frames for mp3, wav and aiff; the PICTURE metadata block
 * for FLAC; and the "covr" item, read through TagLib, for MP4-family files. The readers report
 * open failures as errors, while a missing header, a short read or an oversized block gives no
 * picture. ExtractArtwork chooses the image extension from the MIME type and the bytes, and writes
 * the file atomically unless the target already exists.
 */
#include "services/analysis/artwork.h"

#include <sys/stat.h>
#include <taglib/mp4file.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/files.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/analysis/bytes.h"

namespace mt::analysis {
namespace {

// The cap is 16 MiB, that is 16 × 1,048,576 bytes; larger covers are skipped.
constexpr uint32_t kMaxMP4Cover = 16u << 20;

// Closes the stdio handle on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

Result<File> Open(const std::string& path, int64_t& size) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(PathError("open", path, errno));
  struct stat st{};
  // The size is 0 when fstat fails, and every later length check then refuses to read.
  size = ::fstat(::fileno(f.get()), &st) == 0 ? st.st_size : 0;
  return f;
}

}  // namespace

// A MIME type containing "png" wins. Otherwise the PNG signature is sniffed, but only when the
// MIME type does not name JPEG; for example, an empty MIME type with PNG bytes gives ".png", while
// "image/jpeg" with PNG bytes gives ".jpg". Everything else, empty data included, gives ".jpg".
std::string artworkExt(std::string_view mime, std::string_view bytes) {
  const std::string m = strings::ToLowerASCII(mime);
  if (strings::Contains(m, "png")) return ".png";
  if (!strings::Contains(m, "jpg") && !strings::Contains(m, "jpeg") && bytes.size() >= 8 &&
      bytes.substr(0, 4) == "\x89PNG") {
    return ".png";
  }
  return ".jpg";
}

Result<std::optional<Picture>> readID3v2APIC(const std::string& path) {
  int64_t file_size = 0;
  auto f = Open(path, file_size);
  if (!f) return Fail(f.error());
  unsigned char head[10];
  // The ID3v2 header is 10 bytes long and starts with "ID3"; without it there is simply no
  // picture.
  if (std::fread(head, 1, 10, f->get()) != 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3') {
    return std::optional<Picture>();
  }
  // Bytes 6 to 9 hold the tag size as a synchsafe integer, seven bits per byte, and the size does
  // not include the 10-byte header.
  const uint32_t size = Synchsafe32(head + 6);
  // A tag larger than the file is refused before anything is allocated.
  if (size == 0 || size > kMaxID3TagSize || int64_t(size) > file_size - 10) return std::optional<Picture>();
  std::string tag(size, '\0');
  if (std::fread(tag.data(), 1, size, f->get()) != size) return std::optional<Picture>();
  // head[3] is the tag's major version, passed on for frame parsing.
  return FindAPIC(tag, head[3]);
}

Result<std::optional<Picture>> readFLACPicture(const std::string& path) {
  int64_t file_size = 0;
  auto f = Open(path, file_size);
  if (!f) return Fail(f.error());
  char magic[4];
  if (std::fread(magic, 1, 4, f->get()) != 4 || std::string_view(magic, 4) != "fLaC") return std::optional<Picture>();
  // pos tracks the file offset, starting just after the four-byte marker.
  int64_t pos = 4;
  for (;;) {
    unsigned char h[4];
    if (std::fread(h, 1, 4, f->get()) != 4) return std::optional<Picture>();
    pos += 4;
    // In a block header, the top bit marks the last block, the low seven bits give the type (6 is
    // PICTURE), and the next three bytes give the body length, big-endian.
    const int type = h[0] & 0x7f;
    const bool last = (h[0] & 0x80) != 0;
    const uint32_t length = BE24(h + 1);
    if (type == 6) {
      // The length is checked against the bytes remaining before anything is allocated.
      if (int64_t(length) > file_size - pos) return std::optional<Picture>();
      std::string block(length, '\0');
      if (std::fread(block.data(), 1, length, f->get()) != length) return std::optional<Picture>();
      return parseFLACPicture(block);
    }
    if (last) return std::optional<Picture>();
    // Skips the block body; for example, after a 34-byte first block, pos is 4 + 4 + 34 = 42. An
    // offset past the end of the file stops the search.
    pos += length;
    if (pos > file_size || ::fseeko(f->get(), off_t(pos), SEEK_SET) != 0) return std::optional<Picture>();
  }
}

Result<std::optional<Picture>> readMP4Cover(const std::string& path) {
  int64_t file_size = 0;
  auto f = Open(path, file_size);
  if (!f) return Fail(f.error());
  // The stdio handle only makes an open failure come back as an error, as in the other readers; it
  // is closed before TagLib opens the path itself.
  f->reset();
  // false asks TagLib not to read audio properties, since only the tag is needed.
  TagLib::MP4::File file(path.c_str(), false);
  if (!file.isValid() || file.tag() == nullptr || !file.tag()->contains("covr")) return std::optional<Picture>();
  for (const TagLib::MP4::CoverArt& art : file.tag()->item("covr").toCoverArtList()) {
    const TagLib::ByteVector data = art.data();
    // The first cover within the size range is returned; empty or oversized ones are skipped.
    if (data.size() < 1 || data.size() > kMaxMP4Cover) continue;
    Picture pic;
    pic.data.assign(data.data(), data.size());
    switch (art.format()) {
      case TagLib::MP4::CoverArt::JPEG: pic.mime = "image/jpeg"; break;
      case TagLib::MP4::CoverArt::PNG: pic.mime = "image/png"; break;
      case TagLib::MP4::CoverArt::BMP: pic.mime = "image/bmp"; break;
      case TagLib::MP4::CoverArt::GIF: pic.mime = "image/gif"; break;
      // Other formats leave the MIME type empty, so artworkExt falls back to sniffing the bytes.
      default: break;
    }
    return std::optional<Picture>(std::move(pic));
  }
  return std::optional<Picture>();
}

Result<std::optional<Picture>> readEmbeddedArtwork(const std::string& path) {
  const std::string ext = paths::LowerExt(path);
  // LowerExt makes the match case-insensitive; extensions not listed give no picture and no error.
  if (ext == ".mp3" || ext == ".wav" || ext == ".aif" || ext == ".aiff") return readID3v2APIC(path);
  if (ext == ".flac") return readFLACPicture(path);
  if (ext == ".mp4" || ext == ".m4a" || ext == ".m4b" || ext == ".aac") return readMP4Cover(path);
  return std::optional<Picture>();
}

Result<std::string> ExtractArtwork(const std::string& audio_path, const std::string& folder,
                                   const std::string& base_name) {
  // An empty folder or name returns "" without reading the file.
  if (folder.empty() || base_name.empty()) return std::string();
  auto pic = readEmbeddedArtwork(audio_path);
  if (!pic) return Fail(pic.error());
  // "" means there is no artwork to save.
  if (!pic->has_value() || (*pic)->data.empty()) return std::string();
  const std::string target = paths::Join(folder, base_name + artworkExt((*pic)->mime, (*pic)->data));
  // An existing target, even a dangling link, is returned as it is and is not rewritten.
  if (files::Lexists(target)) return target;
  // The folder is created with mode 0755 and the image is written with mode 0644.
  if (auto mk = files::MkdirAll(folder, 0755); !mk) return Fail(mk.error());
  if (auto w = files::WriteFileAtomic(target, (*pic)->data, 0644); !w) return Fail(w.error());
  return target;
}

}  // namespace mt::analysis
