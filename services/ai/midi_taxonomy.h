// The tag taxonomy of MIDI files: what the part is (role), its genre and its
// mood. It is separate from the sample taxonomy (taxonomy.h): several names
// ("acid", "melody", "pad", "dark") exist in both, but a MIDI word is only
// ever looked up here. Constant data with read-only lookups built on first
// use; safe from any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/ai/taxonomy.h"

namespace mt::ai {

// The three dimensions "role", "genre" and "mood", in that order.
const std::vector<TaxonomyDimension>& midiTagTaxonomy();

// The MIDI term and dimension a word names, directly or through an alias
// (lower-cased and trimmed first). "uplifting" names the mood, not trance.
std::optional<termInfo> midiCanonical(std::string_view text);

// Every MIDI term one of whose keys occurs as a substring of the lower-cased
// `text` (every MIDI key is at least three bytes long).
std::set<std::string> midiMatchTermsInText(std::string_view text);

// The term names of one MIDI dimension, each term before its children.
std::vector<std::string> midiDimensionTerms(std::string_view dimension);

// {"role", "genre", "mood"}.
const std::set<std::string>& midiDimensions();

}  // namespace mt::ai
