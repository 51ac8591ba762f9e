/*
 * Reads keys and bare notes from name text. parseKey refuses chord runs first, then tries its
 * patterns in a fixed order. Each pattern captures a written note that normalizeNote turns into a
 * key name, and a spelling that is no key name, such as B#, lets the next pattern try. isChordRun
 * and noteCandidateOf share the whole-token bareNote test.
 */
#include <utility>

#include "base/strings.h"
#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/patterns.h"

namespace mt::analysis::nameparse {
namespace {

// Labelled, quality-marked and mode-marked keys get this value; a lone sharp or flat note, which
// states no scale, gets the lower 0.88.
constexpr double kExplicitConfidence = 0.97;
constexpr double kAccidentalConfidence = 0.88;

// An optional quality group that did not take part leaves the word empty, which gives no scale.
// "m" can only come from keyLabel here.
std::string ScaleOfQuality(std::string_view word) {
  std::string w = strings::ToLowerASCII(word);
  if (w == "m" || w == "min" || w == "minor") return std::string(kMinor);
  if (w == "maj" || w == "major") return std::string(kMajor);
  return {};
}

// The key name captured by the leftmost match of `re` (and its second group
// into `quality` when asked), or empty: no match, or a note that is no key
// name, so that the next rule may try.
std::string NoteOf(std::string_view text, const RE2& re, re2::StringPiece* quality = nullptr) {
  re2::StringPiece note;
  bool matched = quality ? RE2::PartialMatch(text, re, &note, quality) : RE2::PartialMatch(text, re, &note);
  if (!matched) return {};
  return normalizeNote(std::string_view(note));
}

}  // namespace

bool isChordRun(std::string_view text) {
  const RE2& bare = FilePatterns().bareNote;
  std::string first;
  for (std::string_view t : tokenize(text)) {
    if (!RE2::PartialMatch(t, bare)) continue;
    // This rejects B#, which bareNote alone lets through.
    std::string name = normalizeNote(t);
    if (name.empty()) continue;
    if (first.empty()) {
      first = std::move(name);
    } else if (name != first) {
      return true;
    }
  }
  return false;
}

KeyResult parseKey(std::string_view text) {
  if (isChordRun(text)) return {};
  const FileNamePatterns& p = FilePatterns();
  re2::StringPiece quality;

  if (std::string note = NoteOf(text, p.keyLabel, &quality); !note.empty()) {
    return {.Note = note, .Scale = ScaleOfQuality(std::string_view(quality)), .Confidence = kExplicitConfidence};
  }
  if (std::string note = NoteOf(text, p.noteWithQuality, &quality); !note.empty()) {
    return {.Note = note, .Scale = ScaleOfQuality(std::string_view(quality)), .Confidence = kExplicitConfidence};
  }
  if (std::string note = NoteOf(text, p.noteWithM); !note.empty()) {
    return {.Note = note, .Scale = std::string(kMinor), .Confidence = kExplicitConfidence};
  }
  // Every church mode counts as minor.
  if (std::string note = NoteOf(text, p.noteWithModeWord); !note.empty()) {
    return {.Note = note, .Scale = std::string(kMinor), .Confidence = kExplicitConfidence};
  }
  if (std::string note = NoteOf(text, p.noteWithAccidental); !note.empty()) {
    // "Bell F♯ - Phrygian - 110" lands here: the mode word does not follow the note directly, so
    // it only sets the scale.
    std::string scale = RE2::PartialMatch(text, p.modeWord) ? std::string(kMinor) : std::string();
    return {.Note = note, .Scale = scale, .Confidence = kAccidentalConfidence};
  }
  // A plain letter such as "A" gives no key; it can only become a note candidate.
  return {};
}

std::optional<noteCand> noteCandidateOf(const std::vector<std::string_view>& tokens) {
  const RE2& bare = FilePatterns().bareNote;
  std::optional<noteCand> found;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!RE2::PartialMatch(tokens[i], bare)) continue;
    std::string name = normalizeNote(tokens[i]);
    if (name.empty()) continue;
    // Repeated notes count separately: "C ... C" is no lone note.
    if (found) return std::nullopt;
    found = noteCand{.note = std::move(name), .pos = static_cast<int>(i)};
  }
  return found;
}

}  // namespace mt::analysis::nameparse
