/*
 * Prepares and runs the tagging of one MIDI file. writeMidiMeta renders the description lines, and
 * buildMidiPrompt wraps them in the MIDI taxonomy's allowed terms. heuristicMidiTags derives
 * keyword tags from the file's names, content type, tempo and scale. Tagger::TagMidi asks the
 * model first and adds the keyword tags on every path, so a missing transport or a failed call
 * still yields tags, with the call's error returned alongside. Only the MIDI lookups
 * (midiCanonical, midiDimensions) serve as vocabulary here.
 */
#include "services/ai/midi_tagging.h"

#include <set>

#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "base/utf8.h"
#include "services/ai/midi_taxonomy.h"
#include "services/ai/tag_list.h"
#include "services/ai/tag_reply.h"
#include "services/ai/tagger.h"
#include "services/ai/track_tagging.h"

namespace mt::ai {
namespace {

// Each tempo band includes its lower bound and excludes its upper one. For example, 150 falls in
// [150,165) and gives "hard-techno", while 165 gives "dnb". A tempo of 0 or below gives no genre.
// Every returned name is a MIDI genre term.
const char* GenreForTempo(double bpm) {
  if (bpm <= 0) return "";
  if (bpm < 100) return "downtempo";
  if (bpm < 115) return "house";
  if (bpm < 130) return "techno";
  if (bpm < 140) return "trance";
  if (bpm < 150) return "psytrance";
  if (bpm < 165) return "hard-techno";
  return "dnb";
}

// Any content type other than these three, including an empty one, gives "", which callers skip.
const char* RoleForContent(std::string_view content_type) {
  if (content_type == "drum") return "drums";
  if (content_type == "chords") return "chords";
  if (content_type == "melodic") return "melody";
  return "";
}

// Resolves each tag through midiCanonical instead of comparing names, so any term whose lookup
// reports that dimension counts.
bool HasTermOf(const std::set<std::string>& tags, std::string_view dimension) {
  for (const std::string& t : tags) {
    auto info = midiCanonical(t);
    if (info && info->Dimension == dimension) return true;
  }
  return false;
}

}  // namespace

// The key line is written only when Key is set, and the scale follows it even if empty. The tempo
// is rounded with no decimals, so 127.6 is written as "- bpm: 128".
void writeMidiMeta(std::string& out, const MidiMeta& f) {
  writeField(out, "filename", f.Name);
  writeField(out, "folder", f.Folder);
  writeField(out, "pack", f.Pack);
  writeField(out, "content type", f.ContentType);
  if (!f.Key.empty()) out += Sprintf("- key: %s %s\n", f.Key, f.Scale);
  if (f.BPM > 0) out += Sprintf("- bpm: %.0f\n", f.BPM);
  writeField(out, "time signature", f.TimeSig);
  writeField(out, "chord progression", f.ChordProg);
  writeField(out, "track names", f.TrackNames);
}

// Writes one line per dimension, "name (label): terms". midiDimensionTerms lists each term before
// its children, so subgenres are allowed too. The description follows the "MIDI file:" marker.
std::string buildMidiPrompt(const MidiMeta& f) {
  std::string p =
      "You are a MIDI sample-pack librarian. Classify the MIDI file described below along these "
      "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
      "Pick the single most specific ROLE (what the part is), the single most specific GENRE, "
      "and 1-2 MOOD terms. Omit a dimension entirely if nothing fits.\n\n";
  for (const TaxonomyDimension& d : midiTagTaxonomy()) {
    p += Sprintf("%s (%s): %s\n", d.Name, d.Label,
                 strings::Join(midiDimensionTerms(d.Name), ", "));
  }
  p += "\nRespond with ONLY a JSON object mapping dimension name -> array of chosen terms, no "
       "prose, no code fences.\n\n";
  p += "MIDI file:\n";
  writeMidiMeta(p, f);
  return p;
}

std::vector<std::string> heuristicMidiTags(const MidiMeta& f) {
  // RelPath is searched for terms even though the prompt never shows it. The fields are joined
  // with spaces and lower-cased before substring matching.
  const std::string text =
      utf8::ToLower(strings::Join({f.Name, f.Folder, f.RelPath, f.Pack, f.TrackNames}, " "));
  std::set<std::string> tags = midiMatchTermsInText(text);
  // Content type and tempo only fill a dimension the names left empty, so names win.
  if (!HasTermOf(tags, "role")) {
    if (const std::string role = RoleForContent(f.ContentType); !role.empty()) tags.insert(role);
  }
  if (!HasTermOf(tags, "genre")) {
    if (const std::string genre = GenreForTempo(f.BPM); !genre.empty()) tags.insert(genre);
  }
  // The scale adds its mood even when the names already gave one. The result comes out sorted
  // because it is built from a std::set.
  if (f.Scale == "minor") tags.insert("dark");
  if (f.Scale == "major") tags.insert("uplifting");
  return {tags.begin(), tags.end()};
}

TagOutcome Tagger::TagMidi(const Context& ctx, const MidiMeta& in) {
  MidiMeta file = in;
  // Only the folder's last element reaches the heuristics and the prompt. The tests show that an
  // empty folder is written as ".".
  file.Folder = paths::Base(in.Folder);
  const std::vector<std::string> keywords = heuristicMidiTags(file);
  TagList list(midiCanonical, &midiDimensions());
  auto transport = resolveTransport(ctx);
  // With no transport there is nothing to report, so the keyword tags come back with no error.
  if (!transport) {
    list.AddKeywords(keywords);
    return {list.Take(), std::nullopt};
  }
  auto answer = Call(ctx, *transport, buildMidiPrompt(file), classifyBudget);
  if (!answer) {
    list.AddKeywords(keywords);
    // A failed call still returns the keyword tags, together with the call's error.
    return {list.Take(), answer.error()};
  }
  // Model words are read with the MIDI lookup and added before the keywords. They are added
  // without a dimension and with the model's source and confidence (the tests show 0.9 and "ai").
  for (const std::string& word : replyWords(*answer, midiCanonical)) {
    list.Add(word, "", kSourceModel, kModelConfidence);
  }
  list.AddKeywords(keywords);
  return {list.Take(), std::nullopt};
}

}  // namespace mt::ai
