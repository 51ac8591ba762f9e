// Lookup indexes over tagTaxonomy and the term matching built on them.
#include "services/ai/taxonomy.h"

#include <string>
#include <unordered_map>

#include "base/strings.h"
#include "base/utf8.h"

namespace mt::ai {
namespace {

struct Indexes {
  std::unordered_map<std::string, termInfo> terms;    // canonical term -> info
  std::unordered_map<std::string, std::string> keys;  // lookup key -> canonical term
  std::vector<AliasKey> key_list;                     // the same keys, in taxonomy order
  std::vector<std::string> all_names;
};

void PutKey(Indexes& ix, const std::string& key, const std::string& term) {
  auto [it, inserted] = ix.keys.insert_or_assign(key, term);
  if (inserted) {
    ix.key_list.push_back({key, term});
    return;
  }
  // A later key overwrites an earlier one.
  for (AliasKey& k : ix.key_list) {
    if (k.Key == key) k.Term = term;
  }
}

void Walk(Indexes& ix, const TaxonomyTerm& t, const std::string& dimension) {
  ix.terms.insert_or_assign(t.Name, termInfo{t.Name, dimension});
  PutKey(ix, t.Name, t.Name);
  for (const std::string& alias : t.Aliases) PutKey(ix, utf8::ToLower(alias), t.Name);
  ix.all_names.push_back(t.Name);
  for (const TaxonomyTerm& child : t.Children) Walk(ix, child, dimension);
}

const Indexes& Index() {
  static const Indexes ix = [] {
    Indexes out;
    for (const TaxonomyDimension& d : tagTaxonomy()) {
      for (const TaxonomyTerm& t : d.Terms) Walk(out, t, d.Name);
    }
    return out;
  }();
  return ix;
}

bool IsAlnumASCII(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void CollectNames(const TaxonomyTerm& t, std::vector<std::string>& out) {
  out.push_back(t.Name);
  for (const TaxonomyTerm& child : t.Children) CollectNames(child, out);
}

}  // namespace

std::optional<termInfo> canonicalTerm(std::string_view text) {
  const std::string lowered = utf8::ToLower(text);
  const std::string_view key = strings::TrimSpace(lowered);
  if (key.empty()) return std::nullopt;
  const Indexes& ix = Index();
  auto it = ix.keys.find(std::string(key));
  if (it == ix.keys.end()) return std::nullopt;
  return ix.terms.at(it->second);
}

std::optional<termInfo> Canonical(std::string_view text) { return canonicalTerm(text); }

std::set<std::string> matchTermsInText(std::string_view text) {
  std::set<std::string> found;
  for (const AliasKey& k : Index().key_list) {
    const bool match = k.Key.size() >= 3 ? text.find(k.Key) != std::string_view::npos
                                         : containsToken(text, k.Key);
    if (match) found.insert(k.Term);
  }
  return found;
}

bool containsToken(std::string_view text, std::string_view token) {
  if (token.empty()) return false;
  size_t from = 0;
  while (from < text.size()) {
    const size_t at = text.find(token, from);
    if (at == std::string_view::npos) return false;
    const size_t end = at + token.size();
    const bool before_ok = at == 0 || !IsAlnumASCII(text[at - 1]);
    const bool after_ok = end >= text.size() || !IsAlnumASCII(text[end]);
    if (before_ok && after_ok) return true;
    from = at + 1;
  }
  return false;
}

std::vector<std::string> dimensionTerms(std::string_view dimension) {
  std::vector<std::string> out;
  for (const TaxonomyDimension& d : tagTaxonomy()) {
    if (d.Name != dimension) continue;
    for (const TaxonomyTerm& t : d.Terms) CollectNames(t, out);
  }
  return out;
}

const std::vector<std::string>& AllTermNames() { return Index().all_names; }

const std::vector<AliasKey>& aliasKeys() { return Index().key_list; }

}  // namespace mt::ai
