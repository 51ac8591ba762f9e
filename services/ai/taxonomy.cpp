// Lookups over tagTaxonomy and the term matching built on them.
#include "services/ai/taxonomy.h"

#include "services/ai/taxonomy_index.h"

namespace mt::ai {
namespace {

bool IsAlnumASCII(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A function-local static, so the index is built on the first call, exactly once even when several
// threads call at once.
const TaxonomyIndex& Index() {
  static const TaxonomyIndex ix(tagTaxonomy());
  return ix;
}

}  // namespace

std::optional<termInfo> canonicalTerm(std::string_view text) { return Index().Canonical(text); }

std::optional<termInfo> Canonical(std::string_view text) { return canonicalTerm(text); }

std::set<std::string> matchTermsInText(std::string_view text) { return Index().Match(text); }

bool containsToken(std::string_view text, std::string_view token) {
  if (token.empty()) return false;
  size_t from = 0;
  while (from < text.size()) {
    const size_t at = text.find(token, from);
    if (at == std::string_view::npos) return false;
    const size_t end = at + token.size();
    // Example: text "shh" with token "hh": the match at 1 has 's' before it, so it is rejected;
    // the search from 2 finds nothing and returns false.
    const bool before_ok = at == 0 || !IsAlnumASCII(text[at - 1]);
    const bool after_ok = end >= text.size() || !IsAlnumASCII(text[end]);
    if (before_ok && after_ok) return true;
    // The search restarts one byte past the match start, so overlapping occurrences are still
    // tried.
    from = at + 1;
  }
  return false;
}

// Walks the taxonomy data on every call instead of the cached index, and returns a new vector each
// time.
std::vector<std::string> dimensionTerms(std::string_view dimension) {
  return termsOfDimension(tagTaxonomy(), dimension);
}

const std::vector<std::string>& AllTermNames() { return Index().AllNames(); }

const std::vector<AliasKey>& aliasKeys() { return Index().Keys(); }

}  // namespace mt::ai
