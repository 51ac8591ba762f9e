/*
 * Parses embedded cover art from byte views. FindAPIC walks ID3v2 frame headers and hands each
 * APIC body to parseAPIC. parseFLACPicture steps through a FLAC PICTURE block's length-prefixed
 * fields. Each parser copies the MIME string and the picture bytes into a Picture, or returns
 * nothing once a field would run past its input.
 */
#include "services/analysis/picture_parsers.h"

#include "services/analysis/bytes.h"

namespace mt::analysis {
namespace {

// Reading through unsigned char lets BE32 and Synchsafe32 and the zero tests see values 0–255
// rather than sign-extended chars.
const unsigned char* U(std::string_view s, size_t at) { return reinterpret_cast<const unsigned char*>(s.data()) + at; }

}  // namespace

std::optional<Picture> parseAPIC(std::string_view body) {
  // A body of 3 bytes or fewer cannot hold an encoding byte, a MIME terminator, a picture type and
  // a picture byte.
  if (body.size() <= 3) return std::nullopt;
  const unsigned char encoding = U(body, 0)[0];
  // The search starts at 1 to skip the encoding byte. A NUL at index 1 gives an empty MIME string.
  const size_t mime_end = body.find('\0', 1);
  if (mime_end == std::string_view::npos) return std::nullopt;
  Picture pic;
  pic.mime = std::string(body.substr(1, mime_end - 1));
  const size_t desc = mime_end + 2;  // after the NUL and the picture type
  // When desc equals the size, the description is empty and the data check below rejects the
  // frame.
  if (desc > body.size()) return std::nullopt;
  size_t data = std::string_view::npos;
  if (encoding == 1 || encoding == 2) {
    // The scan moves in steps of two from desc, so only a NUL pair aligned to the UTF-16 code
    // units ends the description.
    for (size_t i = desc; i + 1 < body.size(); i += 2) {
      if (body[i] == '\0' && body[i + 1] == '\0') {
        data = i + 2;
        break;
      }
    }
  } else {
    const size_t nul = body.find('\0', desc);
    if (nul != std::string_view::npos) data = nul + 1;
  }
  // A frame with no terminator, or with nothing after it, yields nothing, so a returned picture
  // always has at least one byte.
  if (data == std::string_view::npos || data >= body.size()) return std::nullopt;
  pic.data = std::string(body.substr(data));
  return pic;
}

std::optional<Picture> FindAPIC(std::string_view tag, int major) {
  size_t pos = 0;
  // At least one 10-byte frame header must remain. pos only grows by sizes already checked to fit,
  // so the subtraction cannot wrap.
  while (tag.size() - pos >= 10) {
    const unsigned char* h = U(tag, pos);
    if (h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0) break;  // padding
    // A major version of 4 or more reads the size as synchsafe; versions 3 and below read it as
    // plain big-endian.
    const uint64_t size = major >= 4 ? Synchsafe32(h + 4) : BE32(h + 4);
    // A zero or overlong size ends the walk instead of skipping the frame, since no later frame
    // boundary can be trusted.
    if (size == 0 || size > tag.size() - pos - 10) break;
    if (tag.substr(pos, 4) == "APIC") {
      // An APIC frame that fails to parse does not stop the search; the walk goes on to later APIC
      // frames.
      if (auto pic = parseAPIC(tag.substr(pos + 10, size_t(size)))) return pic;
    }
    pos += 10 + size_t(size);
  }
  return std::nullopt;
}

Result<std::optional<Picture>> parseFLACPicture(std::string_view block) {
  // Only a block too short for the picture type is an error. Every later shortfall returns an
  // empty optional inside a success.
  if (block.size() < 4) return Fail("short picture block");
  size_t pos = 4;  // picture type
  // Reads a 4-byte big-endian length at pos, moves past it, and reports whether that many bytes
  // still remain.
  auto length = [&](uint64_t& out) {
    if (block.size() - pos < 4) return false;
    out = BE32(U(block, pos));
    pos += 4;
    return out <= block.size() - pos;
  };
  uint64_t n = 0;
  if (!length(n)) return std::optional<Picture>();
  Picture pic;
  pic.mime = std::string(block.substr(pos, size_t(n)));
  pos += size_t(n);
  if (!length(n)) return std::optional<Picture>();
  // The description is skipped, not kept.
  pos += size_t(n);  // description
  if (block.size() - pos < 16) return std::optional<Picture>();
  pos += 16;  // width, height, colour depth, colour count
  if (!length(n)) return std::optional<Picture>();
  pic.data = std::string(block.substr(pos, size_t(n)));
  return std::optional<Picture>(std::move(pic));
}

}  // namespace mt::analysis
