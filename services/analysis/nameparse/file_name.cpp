/*
 * Parses one file name for key and tempo. The text goes through ValidText with a local buffer, a
 * known audio extension is dropped, and the rest is tokenized. A stated tempo suppresses the tempo
 * hint, a stated key suppresses the note hint, and a match of the no-key pattern skips both the
 * key and the note hint.
 */
#include "services/analysis/nameparse/file_name.h"

#include <array>

#include "base/utf8.h"
#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/patterns.h"

namespace mt::analysis::nameparse {
namespace {

// Other endings (".m4b", ".aac", ".mp4") stay part of the name.
constexpr std::array<std::string_view, 7> kAudioExtensions{".wav", ".aif", ".aiff", ".flac",
                                                           ".ogg", ".mp3", ".m4a"};

}  // namespace

std::string_view stripExt(std::string_view name) {
  size_t dot = name.rfind('.');
  // A leading dot such as ".wav" is the whole name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return name;
  // Lower-casing makes ".WAV" match.
  std::string ext = utf8::ToLower(name.substr(dot));
  for (std::string_view known : kAudioExtensions) {
    if (ext == known) return name.substr(0, dot);
  }
  return name;
}

FileResult Parse(std::string_view file_name) {
  std::string buf;
  // buf must outlive name, which may view into it.
  std::string_view name = stripExt(ValidText(file_name, buf));
  std::vector<std::string_view> tokens = tokenize(name);

  FileResult r;
  r.BPM = parseBPM(name);
  if (!r.HasBPM()) r.bpmCandidate = bpmCandidateOf(tokens);

  if (!RE2::PartialMatch(name, FilePatterns().noKey)) {
    r.Key = parseKey(name);
    if (!r.HasKey()) r.noteCandidate = noteCandidateOf(tokens);
  }
  return r;
}

}  // namespace mt::analysis::nameparse
