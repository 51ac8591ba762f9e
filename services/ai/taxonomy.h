// The built-in tag taxonomy and the operations that turn words and free text
// into its canonical terms.
//
// tagTaxonomy() is constant data: nine dimensions (category, genre,
// character, mood, effect, technique, structure, gear, type), in the order
// every prompt, seeding step and term list uses, each a small tree of
// canonical terms with labels and aliases. The lookup indexes behind the
// functions below are built from it on first use, once per process, and are
// read-only afterwards, so everything here may be called from any thread
// without locks.
//
// A word that is no term or alias of the taxonomy is a free tag of the group
// kDescriptiveGroup, which is not a dimension.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mt::ai {

// The group of free words outside the taxonomy.
inline constexpr std::string_view kDescriptiveGroup = "descriptive";

// One node of a dimension's tree. Name is the canonical term: lower case,
// words joined by "-".
struct TaxonomyTerm {
  std::string Name;
  std::string Label;
  std::vector<std::string> Aliases;
  std::vector<TaxonomyTerm> Children;
};

// One dimension. Kind is "category" for the category dimension and "common"
// for the others; Color is "#" and six hex digits. Both are copied into the
// seeded tag rows.
struct TaxonomyDimension {
  std::string Name;
  std::string Label;
  std::string Kind;
  std::string Color;
  std::vector<TaxonomyTerm> Terms;
};

// An index entry: a canonical term and the Name of its dimension.
struct termInfo {
  std::string Name;
  std::string Dimension;
  friend bool operator==(const termInfo&, const termInfo&) = default;
};

// A canonicaliser: the term and dimension a word names, or nullopt.
using Canonicaliser = std::function<std::optional<termInfo>(std::string_view)>;

// The label of a term by the capitalising rule: each "-"-separated word
// capitalised, joined by a blank ("closed-hihat" -> "Closed Hihat").
std::string labelFromName(std::string_view name);

// The nine dimensions, in order.
const std::vector<TaxonomyDimension>& tagTaxonomy();

// The canonical term and dimension that a word names, directly or through an
// alias: the word is lower-cased and trimmed first ("  HH " -> hihat,
// category). nullopt for an empty word or one outside the taxonomy.
std::optional<termInfo> canonicalTerm(std::string_view text);
// The same operation, offered to the database layer.
std::optional<termInfo> Canonical(std::string_view text);

// Every canonical term whose name or alias occurs in `text`, which the
// caller has lower-cased. Keys of three bytes or more match anywhere as
// plain substrings ("subtle" holds "sub"); the short keys "bd", "fx" and
// "hh" match only as tokens (containsToken).
std::set<std::string> matchTermsInText(std::string_view text);

// True when `token` occurs in `text` with no ASCII letter or digit directly
// before or after it ("hh_01" holds "hh"; "shh" and "hh01" do not).
bool containsToken(std::string_view text, std::string_view token);

// The term names of one dimension, depth first, each term before its
// children; empty for a name that is no dimension.
std::vector<std::string> dimensionTerms(std::string_view dimension);

// All 237 canonical term names in taxonomy order: dimensions in order, each
// term before its children.
const std::vector<std::string>& AllTermNames();

// Every lookup key (each term's name and each alias, lower-cased) with the
// canonical term it names, in taxonomy order.
struct AliasKey {
  std::string Key;
  std::string Term;
};
const std::vector<AliasKey>& aliasKeys();

}  // namespace mt::ai
