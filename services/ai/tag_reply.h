// Reading a model's tagging reply leniently and validating every word
// against the taxonomy.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/ai/tag_types.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {

// The validated terms of a reply. The reply is expected to hold one JSON
// object mapping dimension names (or "descriptive") to arrays of terms,
// perhaps wrapped in prose; it is read from the first "{" to the last "}".
// Each word's dimension comes from the taxonomy, not from the key it stood
// under; words outside the taxonomy become "descriptive". Without such an
// object the reply is read as a word list (parseTags). Words are lower-cased,
// trimmed of blanks, quotes and brackets; empty words, words of 41 bytes or
// more and repeats are dropped.
std::vector<ValidatedTag> parseTagResult(std::string_view reply);

// The words of a reply, read as parseTagResult reads them but not yet
// validated: the strings of the reply's tag object (its arrays in key
// order), else the word list of parseTags with `canon` deciding what counts
// as a term; normalised. For taxonomies other than the sample taxonomy.
std::vector<std::string> replyWords(std::string_view reply, const Canonicaliser& canon);

// Validates one raw word into `out` unless it, or the term it names, is
// already in `taken`.
void appendValidated(std::vector<ValidatedTag>& out, std::set<std::string>& taken,
                     std::string_view raw);

// The words of a reply that holds no tag object: a JSON array of strings
// (first "[" to last "]"), or else a plain list split at "," and line feeds.
// A plain list counts only when every piece of it is a taxonomy term or
// alias: a reply of prose gives no words at all, so that sentences never
// turn into free tags.
std::vector<std::string> parseTags(std::string_view reply);
std::vector<std::string> parseTags(std::string_view reply, const Canonicaliser& canon);

// Each word lower-cased, trimmed of white space and then of the characters
// " ' [ ]; kept when not empty, shorter than 41 bytes and not seen before,
// in order.
std::vector<std::string> normalize(const std::vector<std::string>& words);

}  // namespace mt::ai
