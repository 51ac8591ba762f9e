/*
 * Builds lookup tables from a taxonomy by walking each dimension's terms depth-first, each term
 * before its children, and then only reads them. Walk records each term's dimension and adds its
 * keys through PutKey, which keeps the map keys_ and the ordered list key_list_ in step. Canonical
 * goes from key to term name through keys_, then from name to termInfo through terms_. Match
 * instead scans key_list_ in insertion order.
 */
#include "services/ai/taxonomy_index.h"

#include "base/strings.h"
#include "base/utf8.h"

namespace mt::ai {
namespace {

void CollectNames(const TaxonomyTerm& t, std::vector<std::string>& out) {
  out.push_back(t.Name);
  for (const TaxonomyTerm& child : t.Children) CollectNames(child, out);
}

}  // namespace

TaxonomyIndex::TaxonomyIndex(const std::vector<TaxonomyDimension>& dimensions) {
  for (const TaxonomyDimension& d : dimensions) {
    dimensions_.insert(d.Name);
    for (const TaxonomyTerm& t : d.Terms) Walk(t, d.Name);
  }
}

// A term's own name is stored as written, but its aliases are stored lower-cased.
void TaxonomyIndex::PutKey(const std::string& key, const std::string& term) {
  auto [it, inserted] = keys_.insert_or_assign(key, term);
  if (inserted) {
    key_list_.push_back({key, term});
    return;
  }
  // A later key overwrites an earlier one.
  for (AliasKey& k : key_list_) {
    if (k.Key == key) k.Term = term;
  }
}

void TaxonomyIndex::Walk(const TaxonomyTerm& t, const std::string& dimension) {
  // This runs before PutKey, so every term that keys_ points at already has an entry here.
  terms_.insert_or_assign(t.Name, termInfo{t.Name, dimension});
  PutKey(t.Name, t.Name);
  for (const std::string& alias : t.Aliases) PutKey(utf8::ToLower(alias), t.Name);
  all_names_.push_back(t.Name);
  for (const TaxonomyTerm& child : t.Children) Walk(child, dimension);
}

// Only the ends are trimmed, so inner spacing must match a key exactly. The at() lookup always
// finds the term, because Walk filled terms_ first.
std::optional<termInfo> TaxonomyIndex::Canonical(std::string_view text) const {
  const std::string lowered = utf8::ToLower(text);
  const std::string_view key = strings::TrimSpace(lowered);
  if (key.empty()) return std::nullopt;
  auto it = keys_.find(std::string(key));
  if (it == keys_.end()) return std::nullopt;
  return terms_.at(it->second);
}

std::set<std::string> TaxonomyIndex::Match(std::string_view text) const {
  std::set<std::string> found;
  for (const AliasKey& k : key_list_) {
    // For example, a key "pad" is found inside "subtle pad" as a plain substring, while a two-byte
    // key such as "hh" needs token boundaries from containsToken.
    const bool match = k.Key.size() >= 3 ? text.find(k.Key) != std::string_view::npos
                                         : containsToken(text, k.Key);
    if (match) found.insert(k.Term);
  }
  return found;
}

std::vector<std::string> termsOfDimension(const std::vector<TaxonomyDimension>& dimensions,
                                          std::string_view dimension) {
  std::vector<std::string> out;
  // Every dimension with the requested name is collected, not only the first one.
  for (const TaxonomyDimension& d : dimensions) {
    if (d.Name != dimension) continue;
    for (const TaxonomyTerm& t : d.Terms) CollectNames(t, out);
  }
  return out;
}

}  // namespace mt::ai
