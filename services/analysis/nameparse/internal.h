// Building blocks of the name parsers, shared inside this package (and by its
// tests); callers outside use file_name.h, folder.h and track_name.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/analysis/nameparse/file_name.h"
#include "services/analysis/nameparse/track_name.h"

namespace mt::analysis::nameparse {

// --- text ---

// `s` itself when it is valid UTF-8, else a copy in `buf` with each invalid
// byte replaced by U+FFFD, so that every byte reaches the patterns as a
// character (RE2 matches nothing on an invalid byte).
std::string_view ValidText(std::string_view s, std::string& buf);

// Splits at every run of separators (white space, "_", ".", "-", "(", ")").
// A run at the very start or end yields an empty first or last token; token
// positions count those.
std::vector<std::string_view> tokenize(std::string_view text);

// The key name of a written note ("Eb", "e♭", "DB" -> "D#"), or empty when
// the text is no note. B# is no note.
std::string normalizeNote(std::string_view written);

// --- one file name ---

// The name without one of the audio extensions .wav .aif .aiff .flac .ogg
// .mp3 .m4a (any case); a dot at the very start never starts an extension.
std::string_view stripExt(std::string_view name);
// A decimal integer from 40 to 300.
bool plausibleBPM(std::string_view digits);
// An explicit tempo ("128 BPM", "bpm128"), 0.97; or none.
BPMResult parseBPM(std::string_view text);
// Two or more distinct notes among the bare-note tokens ("Kick_C_G_Am_F").
bool isChordRun(std::string_view text);
// An explicit key ("Am", "Key: Ebmin", "Bb dorian", "F#"); or none.
KeyResult parseKey(std::string_view text);
// The one token that is a plausible tempo number, if exactly one is.
std::optional<bpmCand> bpmCandidateOf(const std::vector<std::string_view>& tokens);
// The one token that is a bare note, if exactly one is.
std::optional<noteCand> noteCandidateOf(const std::vector<std::string_view>& tokens);

// --- one folder ---

struct DirSignal {
  KeyResult Key;
  BPMResult BPM;
};
// What one folder segment states: only explicit tempos ("124 BPM") and keys;
// a segment marked "no key" or holding a chord run gives no key.
DirSignal parseDirSignal(std::string_view segment);
// The tempo most files of a folder state or hint at, or 0 (see folder.cpp).
double majorityBPM(const std::vector<FileResult>& files);
// True when any of the texts names a church mode ("dorian", ...).
bool anyModeWord(const std::vector<std::string>& texts);

// --- track names ---

std::string scrub(std::string_view text);
// " - " separated segments, en and em dashes with blanks counting as " - ",
// each trimmed; empty segments stay.
std::vector<std::string> splitSegments(std::string_view text);
TrackName splitArtistTitle(std::string_view text);

}  // namespace mt::analysis::nameparse
