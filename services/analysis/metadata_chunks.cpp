// The WAV and AIFF side of ReadMetadata: our own walk over the chunks.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/paths.h"
#include "base/strings.h"
#include "services/analysis/bytes.h"
#include "services/analysis/metadata.h"

namespace mt::analysis {
namespace {

// Cap on a NAME, AUTH or ANNO body read into memory (1 MiB); a larger text chunk yields an empty
// field without being read.
constexpr int64_t kMaxIFFText = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Strips every trailing character found in cut: "ab\0 " with cut "\0 " gives "ab".
std::string_view TrimRightOf(std::string_view s, std::string_view cut) {
  while (!s.empty() && cut.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

void Set(std::string& field, std::string_view value) { field.assign(value); }

// Either record's value, the ID3 one first.
db::SampleMetadata mergeID3(const db::SampleMetadata& id3, const db::SampleMetadata& base) {
  // Chooses field by field: an empty ID3 value falls back to the base record's value.
  auto pick = [](const std::string& a, const std::string& b) { return a.empty() ? b : a; };
  return {pick(id3.Artist, base.Artist), pick(id3.Album, base.Album), pick(id3.Title, base.Title),
          pick(id3.Track, base.Track),   pick(id3.Year, base.Year),   pick(id3.Comment, base.Comment),
          pick(id3.Genre, base.Genre),   pick(id3.Label, base.Label)};
}

// A chunk walk over an open file: 8-byte headers from `pos`, sizes read by
// `size_of`, bodies read only when they fit in what is left of the file.
class ChunkWalk {
 public:
  ChunkWalk(std::FILE* f, int64_t file_size, bool big_endian)
      : f_(f), size_(file_size), big_endian_(big_endian) {}

  // Reads the 8-byte header at pos_, records where the body starts and its size, then moves pos_
  // past the body plus a pad byte for odd sizes (size 3 → next header 12 bytes later). Sizes are
  // not checked here; a header past the end of the file fails its read and ends the walk.
  bool Next(char id[4], int64_t& size) {
    unsigned char head[8];
    if (::fseeko(f_, off_t(pos_), SEEK_SET) != 0 || std::fread(head, 1, 8, f_) != 8) return false;
    std::memcpy(id, head, 4);
    size = big_endian_ ? BE32(head + 4) : LE32(head + 4);
    body_ = pos_ + 8;
    body_size_ = size;
    pos_ = body_ + size + (size & 1);
    return true;
  }
  // The current chunk's whole body; false when it runs past the end of the
  // file (nothing is allocated for it then) or cannot be read.
  bool Body(std::string& out) {
    // Checked before resizing, so a declared size larger than what is left of the file never
    // allocates. With a file size of 0 every body is refused.
    if (body_size_ > size_ - body_) return false;
    out.resize(size_t(body_size_));
    return ::fseeko(f_, off_t(body_), SEEK_SET) == 0 && std::fread(out.data(), 1, out.size(), f_) == out.size();
  }
  int64_t BodySize() const { return body_size_; }
  int64_t Remaining() const { return size_ - body_; }

 private:
  std::FILE* f_;
  int64_t size_;
  bool big_endian_;
  // Walking starts right after the 12-byte RIFF or FORM header that the callers have already
  // checked.
  int64_t pos_ = 12;
  int64_t body_ = 0;
  int64_t body_size_ = 0;
};

Result<File> OpenForWalk(const std::string& path, int64_t& size) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(PathError("open", path, errno));
  struct stat st{};
  // A failed fstat leaves size 0, so every later Body call fails and the walk stops at the first
  // LIST, id3 or text chunk.
  size = ::fstat(::fileno(f.get()), &st) == 0 ? st.st_size : 0;
  return f;
}

Result<db::SampleMetadata> readWAVMetadata(const std::string& path) {
  int64_t size = 0;
  auto f = OpenForWalk(path, size);
  if (!f) return Fail(f.error());
  unsigned char head[12];
  if (std::fread(head, 1, 12, f->get()) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    // A file that is not a RIFF WAVE gives an empty record, not a failure.
    return db::SampleMetadata{};
  }
  db::SampleMetadata info, id3;
  bool have_id3 = false;
  ChunkWalk walk(f->get(), size, false);
  char id[4];
  int64_t chunk_size = 0;
  std::string body;
  while (walk.Next(id, chunk_size)) {
    if (std::memcmp(id, "LIST", 4) == 0) {
      // An unreadable or oversized body stops the whole walk, keeping whatever was gathered before
      // it.
      if (!walk.Body(body)) break;
      // The body must hold the four bytes of "INFO" before the entries.
      if (body.size() > 3 && body.compare(0, 4, "INFO") == 0) parseRIFFInfo(std::string_view(body).substr(4), info);
    } else if (strings::EqualFoldASCII(std::string_view(id, 4), "id3 ")) {
      if (!walk.Body(body)) break;
      db::SampleMetadata parsed;
      // Only a block that parses replaces the stored tag, so a later good tag overwrites an
      // earlier one and a bad one leaves it in place.
      if (parseID3Block(body, parsed)) {
        id3 = parsed;
        have_id3 = true;
      }
    }
  }
  return have_id3 ? mergeID3(id3, info) : info;
}

// Text of a NAME, AUTH or ANNO chunk: trimmed, then trailing NULs cut.
std::string readIFFText(ChunkWalk& walk) {
  const int64_t size = walk.BodySize();
  // Empty or over-cap bodies give an empty string without any read.
  if (size <= 0 || size > kMaxIFFText) return "";
  std::string body;
  if (!walk.Body(body)) return "";
  return std::string(TrimRightOf(strings::TrimSpace(body), std::string_view("\0", 1)));
}

Result<db::SampleMetadata> readAIFFMetadata(const std::string& path) {
  int64_t size = 0;
  auto f = OpenForWalk(path, size);
  if (!f) return Fail(f.error());
  unsigned char head[12];
  // Both AIFF and AIFC forms are accepted; their chunk sizes are big-endian.
  if (std::fread(head, 1, 12, f->get()) != 12 || std::memcmp(head, "FORM", 4) != 0 ||
      (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0)) {
    return db::SampleMetadata{};
  }
  db::SampleMetadata text, id3;
  bool have_id3 = false;
  ChunkWalk walk(f->get(), size, true);
  char id[4];
  int64_t chunk_size = 0;
  std::string body;
  while (walk.Next(id, chunk_size)) {
    const std::string_view name(id, 4);
    if (strings::EqualFoldASCII(name, "id3 ")) {
      if (!walk.Body(body)) break;
      db::SampleMetadata parsed;
      if (parseID3Block(body, parsed)) {
        id3 = parsed;
        have_id3 = true;
      }
    } else if (name == "NAME") {
      // A repeated chunk of the same id replaces the earlier value, even with an empty one.
      text.Title = readIFFText(walk);
    } else if (name == "AUTH") {
      text.Artist = readIFFText(walk);
    } else if (name == "ANNO") {
      text.Comment = readIFFText(walk);
    }
  }
  return have_id3 ? mergeID3(id3, text) : text;
}

}  // namespace

void parseRIFFInfo(std::string_view entries, db::SampleMetadata& out) {
  size_t pos = 0;
  // At least a full 8-byte entry header must remain for another entry.
  while (entries.size() - pos >= 8) {
    const auto* p = reinterpret_cast<const unsigned char*>(entries.data() + pos);
    const std::string_view id = entries.substr(pos, 4);
    // Held as 64-bit so size + 8 cannot wrap for a 32-bit size near its maximum.
    const uint64_t size = LE32(p + 4);
    // An entry whose value runs past the end of the list ends the parse; earlier entries stay in
    // the record.
    if (entries.size() - pos < size + 8) break;
    // Trailing NULs and spaces are cut: "Loop  \0\0 " becomes "Loop".
    const std::string_view value = TrimRightOf(entries.substr(pos + 8, size_t(size)), std::string_view("\0 ", 2));
    // Empty values leave the field as it was, so an empty later entry never clears an earlier one.
    if (!value.empty()) {
      if (id == "IART") Set(out.Artist, value);
      else if (id == "IPRD") Set(out.Album, value);
      else if (id == "INAM") Set(out.Title, value);
      else if (id == "ITRK" || id == "IPRT") Set(out.Track, value);
      else if (id == "ICRD" || id == "IYER") Set(out.Year, value);
      else if (id == "ICMT") Set(out.Comment, value);
    }
    // Skips the value and, for an odd size, its pad byte.
    pos += 8 + size_t(size) + size_t(size & 1);
    // Needed because a pad byte can carry pos past the end, and then the unsigned size − pos in
    // the loop test would wrap around.
    if (pos > entries.size()) break;
  }
}

Result<db::SampleMetadata> ReadMetadata(const std::string& path) {
  // Dispatch goes by the lower-cased extension alone; only the tag-reader path looks at content.
  const std::string ext = paths::LowerExt(path);
  if (ext == ".wav") return readWAVMetadata(path);
  if (ext == ".aif" || ext == ".aiff" || ext == ".aifc") return readAIFFMetadata(path);
  return readTaggedMetadata(path);
}

}  // namespace mt::analysis
