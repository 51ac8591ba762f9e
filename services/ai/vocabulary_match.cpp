/*
 * Matches request text and model proposals against a library's own vocabulary. Fold trims and
 * lower-cases values for exact comparisons, used to filter proposals and to find an entry's stored
 * spelling. Pieces splits text into ASCII letter-and-digit runs; it builds a request's word set
 * and also tests multi-word entries against that set. matchesAny checks single-word entries
 * against the word set and multi-word entries as substrings of the lower-cased request.
 */
#include "services/ai/vocabulary_match.h"

#include <map>

#include "base/strings.h"
#include "base/utf8.h"

namespace mt::ai {
namespace {

// Lower-cases before trimming; the result is an owned copy, so the temporary returned by ToLower
// does not need to outlive this call.
std::string Fold(std::string_view s) { return std::string(utf8::TrimSpace(utf8::ToLower(s))); }

// Only ASCII a-z and 0-9 extend a piece; any other byte, including every byte of a multi-byte
// UTF-8 character, ends it. Pieces shorter than two characters are dropped, so "r&b" yields
// nothing and "uk-garage 2" yields "uk" and "garage".
std::vector<std::string> Pieces(std::string_view lowered) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (cur.size() >= 2) out.push_back(cur);
    cur.clear();
  };
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      cur += c;
    } else {
      flush();
    }
  }
  flush();
  return out;
}

}  // namespace

std::string normMode(std::string_view mode) { return Fold(mode) == "all" ? "all" : "any"; }

std::set<std::string> lowerSet(const std::vector<std::string>& entries) {
  std::set<std::string> out;
  for (const std::string& e : entries) out.insert(Fold(e));
  return out;
}

std::vector<std::string> filterToVocabulary(const std::vector<std::string>& proposed,
                                            const std::vector<std::string>& vocabulary) {
  std::map<std::string, std::string> index;
  // A later entry whose folded form is the same overwrites an earlier one, so the last variant's
  // trimmed spelling is the one returned.
  for (const std::string& v : vocabulary) index[Fold(v)] = std::string(utf8::TrimSpace(v));
  std::vector<std::string> out;
  std::set<std::string> kept;
  for (const std::string& p : proposed) {
    const std::string key = Fold(p);
    // Blank proposals are skipped, even if the vocabulary has a blank entry.
    if (key.empty()) continue;
    auto it = index.find(key);
    // Repeats are detected by folded key, so "House" and "house" produce a single result.
    if (it == index.end() || !kept.insert(key).second) continue;
    out.push_back(it->second);
  }
  return out;
}

std::string canonicalVocabularyValue(std::string_view value,
                                     const std::vector<std::string>& list) {
  const std::string key = Fold(value);
  for (const std::string& e : list) {
    // Returns the first match, untrimmed, whereas filterToVocabulary keeps the last match,
    // trimmed.
    if (Fold(e) == key) return e;
  }
  // A value with no match is returned exactly as passed, untrimmed.
  return std::string(value);
}

std::set<std::string> requestWords(std::string_view text) {
  const std::vector<std::string> pieces = Pieces(utf8::ToLower(text));
  return {pieces.begin(), pieces.end()};
}

bool vocabularyPhraseMatches(std::string_view entry, const std::set<std::string>& words) {
  const std::vector<std::string> pieces = Pieces(utf8::ToLower(entry));
  // Single-piece entries are left to the other matchers; "hip hop" needs both "hip" and "hop" in
  // the word set.
  if (pieces.size() < 2) return false;
  for (const std::string& p : pieces) {
    if (!words.contains(p)) return false;
  }
  return true;
}

bool hyphenatedVocabularyMatch(std::string_view entry, const std::set<std::string>& words) {
  const std::vector<std::string> parts = strings::Split(Fold(entry), "-");
  if (parts.size() < 2) return false;
  for (const std::string& p : parts) {
    // An empty part, such as one from "uk--garage" or a leading "-", makes the entry fail.
    if (p.empty() || !words.contains(p)) return false;
  }
  return true;
}

bool matchesAny(std::string_view lowered_request, const std::set<std::string>& words,
                const std::vector<std::string_view>& entries) {
  for (std::string_view e : entries) {
    // Entries are compared exactly as given, so their case must already match the lower-cased
    // request.
    if (e.find(' ') != std::string_view::npos) {
      if (lowered_request.find(e) != std::string_view::npos) return true;
    } else if (words.contains(std::string(e))) {
      return true;
    }
  }
  return false;
}

}  // namespace mt::ai
