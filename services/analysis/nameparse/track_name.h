// Artist and title of a music track from its file name ("01 - Artist -
// Title.mp3", downloads with promotional words, upload ids and underscores),
// title clean-up for tag titles, and the video id of a downloaded file.
//
// Pure text work, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mt::analysis::nameparse {

struct TrackName {
  std::string Artist;  // may be empty
  std::string Title;
  friend bool operator==(const TrackName&, const TrackName&) = default;
};

// Takes a file name or a path; only the last path element counts and its
// extension, whatever it is, is dropped.
TrackName ParseTrackName(std::string_view path);

// A tag title without numbering, promotional words, upload ids and a leading
// "Artist - ". A title that cleans to nothing comes back merely trimmed.
std::string CleanTitle(std::string_view title);

// The eleven-character video id in square brackets at the end of a file
// name or path ("Song [dQw4w9WgXcQ].mp3"), or nothing.
std::optional<std::string> YouTubeID(std::string_view path);

}  // namespace mt::analysis::nameparse
