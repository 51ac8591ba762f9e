// Cover pictures embedded in audio files, stored once as image files in an
// artwork folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "services/analysis/picture_parsers.h"

namespace mt::analysis {

// Stores the embedded picture of `audio_path` as FOLDER/BASE.jpg or .png and
// returns that path; an empty text when the file has no usable picture, or
// when `folder` or `base_name` is empty. An image already at the target is
// kept and its path returned without writing; a new one is written to a
// temporary file and renamed, so a half-written image is never seen.
// Failures: opening the audio file, creating the folder, writing the image,
// and "short picture block" from a damaged FLAC picture block.
Result<std::string> ExtractArtwork(const std::string& audio_path, const std::string& folder,
                                   const std::string& base_name);

// The picture by the lower-cased extension: ID3v2 APIC at the start of
// ".mp3", ".wav", ".aif", ".aiff"; the FLAC PICTURE block of ".flac"; the MP4
// cover of ".mp4", ".m4a", ".m4b", ".aac"; nothing for any other.
Result<std::optional<Picture>> readEmbeddedArtwork(const std::string& path);

Result<std::optional<Picture>> readID3v2APIC(const std::string& path);
Result<std::optional<Picture>> readFLACPicture(const std::string& path);
Result<std::optional<Picture>> readMP4Cover(const std::string& path);

// ".png" when the MIME type names PNG, or names no JPEG and the bytes carry
// the PNG signature; ".jpg" otherwise.
std::string artworkExt(std::string_view mime, std::string_view bytes);

}  // namespace mt::analysis
