// Key and tempo stated in one file name, as sample packs write them
// ("Bass Loop 128 BPM Am.wav", "Pad_F#_90", "Key: Ebmin loop"), plus two
// weaker hints that only a folder-wide look can confirm (folder.h): a lone
// number that may be the tempo and a lone note name that may be the key.
//
// Pure text work: no file access, no state besides patterns compiled once.
// Every function is safe to call from any number of threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mt::analysis::nameparse {

// Key names are C, C#, D, D#, E, F, F#, G, G#, A, A#, B.
inline constexpr std::string_view kMajor = "major";
inline constexpr std::string_view kMinor = "minor";

struct BPMResult {
  double BPM = 0;  // beats per minute; 0 means none
  double Confidence = 0;
  friend bool operator==(const BPMResult&, const BPMResult&) = default;
};

struct KeyResult {
  std::string Note;   // a key name, empty for none
  std::string Scale;  // "major", "minor", or empty when the name does not say
  double Confidence = 0;
  friend bool operator==(const KeyResult&, const KeyResult&) = default;
};

// A lone plausible tempo number and its index in the name's token list.
struct bpmCand {
  double value = 0;
  int pos = 0;
  friend bool operator==(const bpmCand&, const bpmCand&) = default;
};

// A lone note token and its index in the name's token list.
struct noteCand {
  std::string note;  // a key name
  int pos = 0;
  friend bool operator==(const noteCand&, const noteCand&) = default;
};

struct FileResult {
  KeyResult Key;
  BPMResult BPM;
  std::optional<bpmCand> bpmCandidate;    // only when the name states no tempo
  std::optional<noteCand> noteCandidate;  // only when the name states no key

  bool HasBPM() const { return BPM.BPM > 0; }
  bool HasKey() const { return !Key.Note.empty(); }
  friend bool operator==(const FileResult&, const FileResult&) = default;
};

// Reads one file name (without folders). The audio extensions .wav, .aif,
// .aiff, .flac, .ogg, .mp3 and .m4a are ignored; any other ending is part of
// the name. A name marked "no key" yields neither a key nor a note hint.
FileResult Parse(std::string_view name);

}  // namespace mt::analysis::nameparse
