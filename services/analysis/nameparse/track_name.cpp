#include "services/analysis/nameparse/track_name.h"

#include <algorithm>

#include "base/strings.h"
#include "base/utf8.h"
#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/patterns.h"

namespace mt::analysis::nameparse {
namespace {

constexpr std::string_view kSegmentSeparator = " - ";
// Trimmed from both ends of a scrubbed name: blanks, dashes, bars, middle
// dots and full stops left over from removed parts. Several are multibyte.
constexpr std::string_view kEndCutSet = " -–—|｜·.";

std::string_view AfterLastSlash(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Trimmed(std::string_view s) { return std::string(utf8::TrimSpace(s)); }

// "Title [abc123] [xyz789]": each pass removes the last id.
void RemoveTrailingIDs(std::string& s) {
  while (RE2::Replace(&s, TrackPatterns().trailingBracketID, "")) {
  }
}

}  // namespace

std::string scrub(std::string_view text) {
  const TrackNamePatterns& p = TrackPatterns();
  std::string s = Trimmed(text);
  RE2::Replace(&s, p.premiere, "");
  RE2::Replace(&s, p.numericPrefixID, "");
  // Upload ids may hold "_": drop them before it turns into a blank, and
  // again after, for ids that only blanks turned into the last thing.
  RemoveTrailingIDs(s);
  std::replace(s.begin(), s.end(), '_', ' ');
  RE2::Replace(&s, p.bracketedNumber, "");
  RemoveTrailingIDs(s);
  RE2::GlobalReplace(&s, p.promotion, " ");
  RE2::Replace(&s, p.leadingNumbering, "");
  RE2::GlobalReplace(&s, p.whiteSpace, " ");
  return Trimmed(utf8::Trim(s, kEndCutSet));
}

std::vector<std::string> splitSegments(std::string_view text) {
  std::string s = strings::ReplaceAll(text, " – ", kSegmentSeparator);
  s = strings::ReplaceAll(s, " — ", kSegmentSeparator);
  std::vector<std::string> segments = strings::Split(s, kSegmentSeparator);
  for (std::string& seg : segments) seg = Trimmed(seg);
  return segments;
}

TrackName splitArtistTitle(std::string_view text) {
  std::vector<std::string> segments = splitSegments(text);
  if (segments.size() >= 3) {
    // "Album - 03 Artist - Title": a numbered segment starts the artist.
    const RE2& numbered = TrackPatterns().numberedSegment;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
      re2::StringPiece rest;
      if (!RE2::PartialMatch(segments[i], numbered, &rest)) continue;
      std::vector<std::string> after(segments.begin() + static_cast<std::ptrdiff_t>(i) + 1, segments.end());
      TrackName t{.Artist = Trimmed(std::string_view(rest)), .Title = Trimmed(strings::Join(after, kSegmentSeparator))};
      if (!t.Artist.empty() && !t.Title.empty()) return t;
    }
  }
  if (segments.size() >= 2) {
    std::vector<std::string> after(segments.begin() + 1, segments.end());
    TrackName t{.Artist = segments[0], .Title = strings::Join(after, kSegmentSeparator)};
    if (!t.Artist.empty() && !t.Title.empty()) return t;
  }
  return {.Artist = {}, .Title = std::string(text)};
}

TrackName ParseTrackName(std::string_view path) {
  std::string buf;
  std::string_view name = AfterLastSlash(ValidText(path, buf));
  // The extension, whatever it is; a dot followed by a backslash is no
  // extension (a name written with Windows folders).
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos &&
                                    name.find_first_of("/\\", dot) == std::string_view::npos) {
    name = name.substr(0, dot);
  }
  std::string scrubbed = scrub(name);
  if (scrubbed.empty()) scrubbed = Trimmed(name);

  TrackName t = splitArtistTitle(scrubbed);
  t.Artist = Trimmed(t.Artist);
  t.Title = Trimmed(t.Title);
  if (t.Title.empty()) t.Title = scrubbed;
  return t;
}

std::string CleanTitle(std::string_view title_text) {
  std::string buf;
  std::string_view title = ValidText(title_text, buf);
  std::string scrubbed = scrub(title);
  if (scrubbed.empty()) return Trimmed(title);
  return splitArtistTitle(scrubbed).Title;
}

std::optional<std::string> YouTubeID(std::string_view path) {
  std::string buf;
  std::string_view name = utf8::TrimSpace(AfterLastSlash(ValidText(path, buf)));
  re2::StringPiece id;
  if (!RE2::PartialMatch(name, TrackPatterns().videoID, &id)) return std::nullopt;
  return std::string(id);
}

}  // namespace mt::analysis::nameparse
