// What tagging a MIDI file needs besides the Tagger: the file's description,
// its prompt and its keyword tags, all against the MIDI taxonomy
// (midi_taxonomy.h). Tagger::TagMidi puts these together. Pure and safe from
// any thread.
#pragma once

#include <string>
#include <vector>

namespace mt::ai {

// One MIDI file as the MIDI library describes it. Texts are empty and the
// tempo 0 when unknown.
struct MidiMeta {
  std::string Name;     // file name
  std::string Folder;   // folder path
  std::string RelPath;  // path relative to its library folder
  std::string Pack;
  std::string Key, Scale;
  double BPM = 0;
  std::string TimeSig;
  std::string ContentType;  // "drum", "chords", "melodic", ...
  std::string ChordProg;
  std::string TrackNames;
};

// The file's description lines, as the single and the batch prompts show
// them. The folder is written as given (callers pass its last element); the
// relative path is never written.
void writeMidiMeta(std::string& out, const MidiMeta& file);

// The prompt that asks a model to tag one MIDI file.
std::string buildMidiPrompt(const MidiMeta& file);

// The keyword tags of a MIDI file, sorted: MIDI terms found in its names,
// a role from the content type and a genre from the tempo when the names
// gave none, and "dark" for a minor or "uplifting" for a major scale.
std::vector<std::string> heuristicMidiTags(const MidiMeta& file);

}  // namespace mt::ai
