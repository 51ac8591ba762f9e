// Builders and readable failure output for this package's tests.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "services/analysis/nameparse/file_name.h"
#include "services/analysis/nameparse/folder.h"
#include "services/analysis/nameparse/track_name.h"

namespace mt::analysis::nameparse {

// Every builder below goes through Key, so a test that needs some other confidence can call Key
// with it directly.
inline KeyResult Key(std::string note, std::string scale, double confidence) {
  return {.Note = std::move(note), .Scale = std::move(scale), .Confidence = confidence};
}
// What a name states outright.
inline KeyResult Minor(std::string note) { return Key(std::move(note), "minor", 0.97); }
inline KeyResult Major(std::string note) { return Key(std::move(note), "major", 0.97); }
// A note with an accidental and nothing more.
inline KeyResult Bare(std::string note) { return Key(std::move(note), "", 0.88); }
// Tempo uses the same 0.97 that tempo.cpp gives a stated tempo, so a parseBPM result for a stated
// tempo compares equal to Tempo(n).
inline BPMResult Tempo(double bpm) { return {.BPM = bpm, .Confidence = 0.97}; }
// pos is a token index, which is how bpmCandidateOf counts it when it picks a lone plausible
// number.
inline bpmCand TempoHint(double bpm, int pos) { return {.value = bpm, .pos = pos}; }
inline noteCand NoteHint(std::string note, int pos) { return {.note = std::move(note), .pos = pos}; }

// Tempo and both hints default to empty, so a case that expects only a key needs only the key.
inline FileResult Want(KeyResult key, BPMResult bpm = {}, std::optional<bpmCand> bc = {},
                       std::optional<noteCand> nc = {}) {
  return {.Key = std::move(key), .BPM = bpm, .bpmCandidate = bc, .noteCandidate = std::move(nc)};
}

// gtest finds PrintTo overloads in the type's namespace to print failing values; an empty note or
// scale prints as "-" so a missing field is visible.
inline void PrintTo(const KeyResult& k, std::ostream* os) {
  *os << "key{" << (k.Note.empty() ? "-" : k.Note) << " " << (k.Scale.empty() ? "-" : k.Scale) << " "
      << k.Confidence << "}";
}
inline void PrintTo(const BPMResult& b, std::ostream* os) { *os << "bpm{" << b.BPM << " " << b.Confidence << "}"; }
inline void PrintTo(const FileResult& r, std::ostream* os) {
  PrintTo(r.Key, os);
  *os << " ";
  PrintTo(r.BPM, os);
  // A hint is printed only when present, with its token position after "@".
  if (r.bpmCandidate) *os << " bpmCand{" << r.bpmCandidate->value << " @" << r.bpmCandidate->pos << "}";
  if (r.noteCandidate) *os << " noteCand{" << r.noteCandidate->note << " @" << r.noteCandidate->pos << "}";
}
inline void PrintTo(const FolderResult& r, std::ostream* os) {
  PrintTo(r.Key, os);
  *os << " ";
  PrintTo(r.BPM, os);
}
inline void PrintTo(const TrackName& t, std::ostream* os) {
  *os << "{artist \"" << t.Artist << "\", title \"" << t.Title << "\"}";
}

}  // namespace mt::analysis::nameparse
