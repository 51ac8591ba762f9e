// What tagging a full music track needs besides the Tagger: the track
// description, its prompt, its keyword tags and the reading of free genre
// texts. Tracks use the sample taxonomy limited to the track dimensions
// (trackDimensions(): genre, mood, character, effect, gear). Tagger::TagTrack
// puts these together. Everything here is pure and safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ai/taxonomy.h"

namespace mt::ai {

// One track as the track library describes it. Texts are empty and
// measures 0 when unknown.
struct TrackMeta {
  std::string Name;    // file name
  std::string Folder;  // folder path
  std::string Artist, Title, Album, Label;
  std::string EmbeddedGenre;
  double Duration = 0;  // seconds
  std::string Key, Scale;
  double BPM = 0;
  double Brightness = 0;  // spectral centroid, Hz
  int Energy = 0;         // 1 to 10
  std::string Structure;  // the kinds of the detected sections
  std::vector<std::string> NeighborHint;  // genres of similar tracks
};

// Appends "- LABEL: VALUE\n" when the value is not blank (it is written
// untrimmed).
void writeField(std::string& out, std::string_view label, std::string_view value);

// The track's description lines, as the single and the batch prompts show
// them. The folder is written as given: callers pass its last element.
void writeTrackMeta(std::string& out, const TrackMeta& track);

// The prompt that asks a model to tag one track; the folder is shown as
// given.
std::string buildTrackPrompt(const TrackMeta& track);

// The keyword tags of a track, sorted: the genre of its embedded genre tag,
// the track-dimension terms found in its names (matchTermsInText), a genre
// guessed from the tempo when none was found, and a few mood and character
// terms from energy, brightness and scale.
std::vector<std::string> heuristicTrackTags(const TrackMeta& track);

// The canonical genre that a free genre text names ("Drum & Bass" ->
// drum-and-bass, "(Techno)" -> techno, "Deep_House" -> deep-house), or
// nullopt. The result's Dimension is always "genre".
std::optional<termInfo> normalizeGenre(std::string_view text);
inline std::optional<termInfo> NormalizeGenre(std::string_view text) {
  return normalizeGenre(text);
}

}  // namespace mt::ai
