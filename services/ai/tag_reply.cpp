/*
 * Reads a model's tagging reply in three tiers: a JSON object of string arrays cut out of any
 * surrounding prose, else a JSON array of strings, else a comma- or line-separated list that
 * counts only when every piece is a term. Every word is cleaned and length-limited the same way.
 * parseTagResult then canonicalises the words through appendValidated, while replyWords returns
 * the cleaned words to callers that hold another taxonomy.
 */
#include "services/ai/tag_reply.h"

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "base/utf8.h"
#include "services/ai/lenient_json.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {
namespace {

// The limit applies to the cleaned word, in bytes and not characters: 40 passes and 41 is dropped.
constexpr size_t kMaxWordBytes = 40;

std::string_view TrimQuotes(std::string_view s) {
  // Only characters at the two ends are peeled, in any mix, so "['kick']" becomes kick while inner
  // ones stay.
  auto strip = [](char c) { return c == '"' || c == '\'' || c == '[' || c == ']'; };
  while (!s.empty() && strip(s.front())) s.remove_prefix(1);
  while (!s.empty() && strip(s.back())) s.remove_suffix(1);
  return s;
}

// Lower case, blanks trimmed, then quotes and brackets trimmed.
std::string CleanWord(std::string_view raw) {
  const std::string lowered = utf8::ToLower(raw);
  // Blanks are trimmed before quotes, so "  'KICK' " ends as kick, but blanks inside the quotes
  // survive.
  return std::string(TrimQuotes(strings::TrimSpace(lowered)));
}

// A JSON value as a list of strings: an array of strings, or null (none).
std::optional<std::vector<std::string>> StringList(const nlohmann::json& v) {
  std::vector<std::string> out;
  // A null value counts as an empty list, so "x": null is accepted and adds nothing.
  if (v.is_null()) return out;
  if (!v.is_array()) return std::nullopt;
  for (const nlohmann::json& e : v) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The reply's object of string arrays, when it holds one.
std::optional<std::map<std::string, std::vector<std::string>>> parseTagObject(
    std::string_view reply) {
  const auto slice = SliceOuter(reply, '{', '}');
  if (!slice) return std::nullopt;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(*slice);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!doc.is_object()) return std::nullopt;
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [key, value] : doc.items()) {
    auto list = StringList(value);
    // One value that is not a list of strings rejects the whole object, e.g. {"genre": "techno"},
    // and parseTagResult falls back to the list readers.
    if (!list) return std::nullopt;
    out[key] = std::move(*list);
  }
  return out;
}

std::vector<ValidatedTag> validateTagMap(
    const std::map<std::string, std::vector<std::string>>& object) {
  std::vector<ValidatedTag> out;
  std::set<std::string> taken;
  // The key is ignored and canonicalTerm picks each dimension; std::map walks the keys in sorted
  // order, and taken spans every key, so a word listed under two keys is kept once.
  for (const auto& [dimension, words] : object) {
    for (const std::string& w : words) appendValidated(out, taken, w);
  }
  return out;
}

}  // namespace

void appendValidated(std::vector<ValidatedTag>& out, std::set<std::string>& taken,
                     std::string_view raw) {
  const std::string word = CleanWord(raw);
  if (word.empty() || word.size() > kMaxWordBytes) return;
  if (auto term = canonicalTerm(word)) {
    // taken holds canonical names, so an alias such as hh is dropped once hihat is already in.
    if (!taken.insert(term->Name).second) return;
    out.push_back({term->Name, term->Dimension});
    return;
  }
  if (!taken.insert(word).second) return;
  out.push_back({word, std::string(kDescriptiveGroup)});
}

std::vector<std::string> normalize(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& w : words) {
    std::string word = CleanWord(w);
    if (word.empty() || word.size() > kMaxWordBytes) continue;
    if (!seen.insert(word).second) continue;
    out.push_back(std::move(word));
  }
  return out;
}

std::vector<std::string> parseTags(std::string_view reply) { return parseTags(reply, canonicalTerm); }

std::vector<std::string> parseTags(std::string_view reply, const Canonicaliser& canon) {
  if (const auto slice = SliceOuter(reply, '[', ']')) {
    try {
      const nlohmann::json doc = nlohmann::json::parse(*slice);
      // The is_array test keeps out null, which StringList accepts; a non-string element or
      // unparsable text such as "[1] and [2]" falls through to the plain split.
      if (auto list = StringList(doc); list && doc.is_array()) return normalize(*list);
    } catch (const nlohmann::json::exception&) {
    }
  }
  std::vector<std::string> pieces;
  size_t start = 0;
  // The loop runs to reply.size() inclusive so that the text after the last separator forms the
  // final piece: "kick, dark\nreverb" gives kick, " dark" and reverb.
  for (size_t i = 0; i <= reply.size(); ++i) {
    if (i < reply.size() && reply[i] != ',' && reply[i] != '\n') continue;
    const std::string_view piece = reply.substr(start, i - start);
    start = i + 1;
    const std::string word = CleanWord(piece);
    // Empty pieces from doubled or trailing separators are skipped rather than counted as prose.
    if (word.empty()) continue;
    // Prose, or a reply cut short: not a list of terms.
    if (!canon(word)) return {};
    // The raw piece is kept; normalize cleans it again and drops repeats.
    pieces.emplace_back(piece);
  }
  return normalize(pieces);
}

std::vector<std::string> replyWords(std::string_view reply, const Canonicaliser& canon) {
  if (auto object = parseTagObject(reply)) {
    std::vector<std::string> words;
    for (const auto& [dimension, list] : *object) words.insert(words.end(), list.begin(), list.end());
    return normalize(words);
  }
  return parseTags(reply, canon);
}

std::vector<ValidatedTag> parseTagResult(std::string_view reply) {
  if (auto object = parseTagObject(reply)) return validateTagMap(*object);
  std::vector<ValidatedTag> out;
  std::set<std::string> taken;
  for (const std::string& w : parseTags(reply)) appendValidated(out, taken, w);
  return out;
}

}  // namespace mt::ai
