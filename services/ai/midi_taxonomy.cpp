/*
 * Defines the MIDI tag taxonomy as constant data and answers lookups against it. Build runs once,
 * inside the function-local static in midiTagTaxonomy. Index wraps that same vector in a
 * TaxonomyIndex, also built once on first use. Each public lookup reads one of these two statics,
 * so changing a term in Build changes the prompt lists, canonical lookups and substring matching
 * together.
 */
#include "services/ai/midi_taxonomy.h"

#include <initializer_list>
#include <utility>

#include "services/ai/taxonomy_index.h"

namespace mt::ai {
namespace {

// Two names get fixed labels, "Drum & Bass" and "Hip Hop", as the tests expect. Every other name
// goes through labelFromName.
std::string MidiLabel(std::string_view name) {
  if (name == "dnb") return "Drum & Bass";
  if (name == "hiphop") return "Hip Hop";
  return labelFromName(name);
}

using Aliases = std::initializer_list<const char*>;
using Terms = std::vector<TaxonomyTerm>;

// The label always comes from the name. Aliases are copied into strings, and children are moved
// into the term.
TaxonomyTerm T(const char* name, Aliases aliases = {}, Terms children = {}) {
  TaxonomyTerm t;
  t.Name = name;
  t.Label = MidiLabel(name);
  for (const char* a : aliases) t.Aliases.emplace_back(a);
  t.Children = std::move(children);
  return t;
}

// Order is significant: the tests index dimensions and terms by position (genre Terms[6] is dnb),
// and midiDimensionTerms keeps this order. Every key below is at least three bytes, as
// midi_taxonomy.h states for substring matching.
std::vector<TaxonomyDimension> Build() {
  std::vector<TaxonomyDimension> dims;
  dims.push_back({"role", "Role", "category", "#ab47bc",
                  {
                      T("bassline", {"bass", "bassloop", "sub", "reese"}),
                      T("lead", {"leads", "riff", "topline"}),
                      T("arp", {"arpeggio", "arpeggios", "arps", "sequence", "seq"}),
                      T("chords", {"chord", "chordprog", "harmony"}),
                      T("progression", {"prog", "progressions"}),
                      T("melody", {"melodic", "melodies", "theme"}),
                      T("pad", {"pads", "atmosphere"}),
                      T("stab", {"stabs", "hit"}),
                      T("pluck", {"plucks"}),
                      T("acid", {"303", "tb303", "acidline"}),
                      T("drums", {"drum", "drumloop", "beat", "groove", "kit"}),
                      T("fill", {"fills"}),
                  }});
  // Subgenres are children of their parent term. They remain their own names, listed right after
  // the parent in the prompt.
  dims.push_back({"genre", "Genre", "common", "#42a5f5",
                  {
                      T("techno", {},
                        {
                            T("hard-techno", {"hard techno", "hardtechno", "htmidi"}),
                            T("melodic-techno", {"melodic techno", "mtmidi"}),
                            T("minimal", {"minimal techno"}),
                        }),
                      T("psytrance",
                        {"psy", "psychedelic", "goa", "sonicspore", "deepsy", "arpsy", "stepsy"}),
                      T("trance", {"uplifting"}),
                      T("house", {},
                        {
                            T("tech-house", {"tech house", "techhouse"}),
                            T("deep-house", {"deep house"}),
                        }),
                      T("acid-house", {"acid house"}),
                      T("industrial"),
                      T("dnb", {"drum and bass", "drum & bass", "drumandbass", "d&b"}),
                      T("breakbeat", {"breaks", "break"}),
                      T("hiphop", {"hip hop", "hip-hop", "trap"}),
                      T("downtempo", {"chillout", "ambient"}),
                  }});
  dims.push_back({"mood", "Mood", "common", "#26a69a",
                  {
                      T("dark", {"driving"}),
                      T("uplifting", {"euphoric", "happy"}),
                      T("melancholic", {"sad", "emotional"}),
                      T("energetic", {"powerful"}),
                      T("hypnotic", {"trippy", "rolling"}),
                      T("aggressive", {"hard"}),
                      T("chill", {"mellow", "relaxed"}),
                  }});
  return dims;
}

const TaxonomyIndex& Index() {
  // Built from the same static vector that midiTagTaxonomy returns, so the index and the term
  // lists share one copy of the data.
  static const TaxonomyIndex ix(midiTagTaxonomy());
  return ix;
}

}  // namespace

const std::vector<TaxonomyDimension>& midiTagTaxonomy() {
  static const std::vector<TaxonomyDimension> taxonomy = Build();
  return taxonomy;
}

std::optional<termInfo> midiCanonical(std::string_view text) { return Index().Canonical(text); }

std::set<std::string> midiMatchTermsInText(std::string_view text) { return Index().Match(text); }

// Walks the taxonomy directly rather than the index.
std::vector<std::string> midiDimensionTerms(std::string_view dimension) {
  return termsOfDimension(midiTagTaxonomy(), dimension);
}

// Returns a reference into the static index, which stays valid for the rest of the program.
const std::set<std::string>& midiDimensions() { return Index().Dimensions(); }

}  // namespace mt::ai
