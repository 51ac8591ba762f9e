// Matching free text and model proposals against a library's own
// vocabulary, shared by the selection planners. Comparisons trim and
// lower-case (Unicode simple case mapping).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mt::ai {

// "all" stays "all" (after trimming and lower-casing); anything else "any".
std::string normMode(std::string_view mode);

// Each entry trimmed and lower-cased.
std::set<std::string> lowerSet(const std::vector<std::string>& entries);

// The proposed values found in the vocabulary (trimmed, case ignored), in
// proposal order, each once, in the vocabulary's own trimmed form (of
// entries equal apart from case the last one wins).
std::vector<std::string> filterToVocabulary(const std::vector<std::string>& proposed,
                                            const std::vector<std::string>& vocabulary);

// The first entry of `list` whose trimmed form equals `value` ignoring case,
// as the list holds it; else `value` itself.
std::string canonicalVocabularyValue(std::string_view value, const std::vector<std::string>& list);

// The lower-cased text split at every character other than a-z and 0-9,
// pieces of at least two characters.
std::set<std::string> requestWords(std::string_view text);

// True when the entry splits (as requestWords) into two or more pieces, all
// in `words` ("hip hop" matches a request writing "hip-hop").
bool vocabularyPhraseMatches(std::string_view entry, const std::set<std::string>& words);

// True when the trimmed, lower-cased entry splits at "-" into two or more
// non-empty parts, all in `words` ("uk-garage" matches "uk garage").
bool hyphenatedVocabularyMatch(std::string_view entry, const std::set<std::string>& words);

// Whether some entry occurs: an entry with a blank as a substring of the
// lower-cased request, a single word in `words`.
bool matchesAny(std::string_view lowered_request, const std::set<std::string>& words,
                const std::vector<std::string_view>& entries);

}  // namespace mt::ai
