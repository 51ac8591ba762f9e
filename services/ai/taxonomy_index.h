// The lookup indexes of one taxonomy: every term by name, every lookup key
// (a term's own name, then its aliases, lower-cased) by the term it names,
// in taxonomy order. Built once from the dimensions (each term before its
// children, a later key replacing an earlier one) and read-only afterwards,
// so one index may be shared by any number of threads.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/ai/taxonomy.h"

namespace mt::ai {

class TaxonomyIndex {
 public:
  explicit TaxonomyIndex(const std::vector<TaxonomyDimension>& dimensions);

  // The term and dimension a word names, directly or through an alias; the
  // word is lower-cased and trimmed first. nullopt when empty or unknown.
  std::optional<termInfo> Canonical(std::string_view text) const;
  // Every term whose key occurs in the lower-cased `text`: keys of three
  // bytes or more as substrings, shorter keys as tokens (containsToken).
  std::set<std::string> Match(std::string_view text) const;
  // The dimension names, in order.
  const std::set<std::string>& Dimensions() const { return dimensions_; }
  const std::vector<AliasKey>& Keys() const { return key_list_; }
  const std::vector<std::string>& AllNames() const { return all_names_; }

 private:
  void PutKey(const std::string& key, const std::string& term);
  void Walk(const TaxonomyTerm& t, const std::string& dimension);

  std::unordered_map<std::string, termInfo> terms_;
  std::unordered_map<std::string, std::string> keys_;
  std::vector<AliasKey> key_list_;
  std::vector<std::string> all_names_;
  std::set<std::string> dimensions_;
};

// The term names of one dimension of `dimensions`, each term before its
// children; empty for a name that is no dimension.
std::vector<std::string> termsOfDimension(const std::vector<TaxonomyDimension>& dimensions,
                                          std::string_view dimension);

}  // namespace mt::ai
