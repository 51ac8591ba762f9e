// The byte-level parsers behind embedded cover art: ID3v2 frames with their
// APIC picture and the FLAC PICTURE block. They take what was read from a
// file and never read past it; every size is checked against what remains
// before it is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::analysis {

struct Picture {
  std::string data;
  std::string mime;  // as the container states it; may be empty
};

// ID3v2 tags over 16 MiB are not read.
inline constexpr uint32_t kMaxID3TagSize = 16u << 20;

// The first APIC frame of an ID3v2 tag body (the bytes after the 10-byte
// header) that yields picture bytes. `major` is the tag's major version:
// frame sizes are synchsafe from version 4 on, plain before.
std::optional<Picture> FindAPIC(std::string_view tag, int major);

// An APIC frame body: encoding, MIME type up to a NUL, picture type, the
// description (ended by a double NUL in UTF-16 encodings 1 and 2, by one NUL
// otherwise), then the picture bytes.
std::optional<Picture> parseAPIC(std::string_view body);

// A FLAC PICTURE block body. Fewer than 4 bytes fail with "short picture
// block"; a length that runs past the block gives nothing.
Result<std::optional<Picture>> parseFLACPicture(std::string_view block);

}  // namespace mt::analysis
