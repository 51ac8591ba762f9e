/*
 * Turns a model's free-form reply into the four envelope fields, and compacts argument JSON.
 * parseAgentEnvelope first isolates one balanced object and decodes it with nlohmann::json to
 * check it and to read the two text fields. It then rescans the same text with the hand-written
 * scanners StringEnd, ValueEnd and Members to lift "args" and "final" as raw substrings, so their
 * spelling survives. compactJSON reuses StringEnd so that blanks inside strings are kept.
 */
#include "services/ai/agent_envelope.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "base/textfmt.h"
#include "services/ai/lenient_json.h"

namespace mt::ai {
namespace {

using nlohmann::json;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the JSON string that opens at `at`.
size_t StringEnd(std::string_view s, size_t at) {
  // Starts past the opening quote, and a backslash skips the next character, so an escaped quote
  // never closes the string; for "a\"b" at 0 the result is 6, and an unterminated string ends at
  // s.size().
  for (size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// The end of the JSON value that starts at `at`.
size_t ValueEnd(std::string_view s, size_t at) {
  if (at >= s.size()) return at;
  if (s[at] == '"') return StringEnd(s, at);
  // Depth counts braces and brackets alike, and strings are jumped over whole, so a "}" inside a
  // string value does not end the object.
  if (s[at] == '{' || s[at] == '[') {
    int depth = 0;
    for (size_t i = at; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') {
        i = StringEnd(s, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return s.size();
  }
  // A scalar such as a number, true or null runs until a comma, a closer or a blank.
  size_t i = at;
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !IsBlank(s[i])) ++i;
  return i;
}

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

struct Member {
  std::string key;
  std::string_view raw;
};

// The members of a valid JSON object, each value as its raw text.
std::vector<Member> Members(std::string_view object) {
  std::vector<Member> out;
  // The text has already been accepted by json::parse, so the "{" and each ":" are skipped by one
  // character without checking them.
  size_t i = SkipBlanks(object, 0) + 1;  // past "{"
  for (;;) {
    i = SkipBlanks(object, i);
    if (i >= object.size() || object[i] != '"') break;
    const size_t key_end = StringEnd(object, i);
    // The key's quoted text is decoded, so escapes in a key compare as the characters they stand
    // for.
    std::string key = json::parse(object.substr(i, key_end - i)).get<std::string>();
    i = SkipBlanks(object, key_end) + 1;  // past ":"
    i = SkipBlanks(object, i);
    const size_t value_end = ValueEnd(object, i);
    out.push_back({std::move(key), object.substr(i, value_end - i)});
    i = SkipBlanks(object, value_end);
    if (i < object.size() && object[i] == ',') ++i;
  }
  return out;
}

Result<std::string> TextMember(const json& doc, const char* key) {
  auto it = doc.find(key);
  // A missing or null member reads as empty text; any other non-string, e.g. "thought":5, fails
  // with "cannot read "thought": a number is not a text".
  if (it == doc.end() || it->is_null()) return std::string();
  if (!it->is_string()) {
    return Fail(Sprintf("cannot read %q: a %s is not a text", key, it->type_name()));
  }
  return it->get<std::string>();
}

}  // namespace

Result<agentEnvelope> parseAgentEnvelope(std::string_view reply) {
  const auto object = FirstBalancedObject(reply);
  if (!object) return Fail("no JSON object in reply");
  json doc;
  try {
    doc = json::parse(*object);
  } catch (const json::exception& e) {
    return Fail(std::string(e.what()));
  }
  agentEnvelope env;
  auto thought = TextMember(doc, "thought");
  if (!thought) return Fail(thought.error());
  auto tool = TextMember(doc, "tool");
  if (!tool) return Fail(tool.error());
  env.Thought = std::move(*thought);
  env.Tool = std::move(*tool);
  // The raw values; of repeated keys the last one counts, as in the decoding.
  for (const Member& m : Members(*object)) {
    // A literal null counts as absent, but the JSON empty string "" is two characters, so
    // "final":"" still counts as a final answer.
    const bool is_null = m.raw == "null";
    if (m.key == "final") env.Final = is_null ? "" : std::string(m.raw);
    if (m.key == "args") env.Args = is_null ? "" : std::string(m.raw);
  }
  // A tool name of only blanks, e.g. "  ", counts as no tool.
  if (env.Final.empty() && strings::TrimSpace(env.Tool).empty()) {
    return Fail("reply has neither \"tool\" nor \"final\"");
  }
  if (env.Args.empty()) env.Args = "{}";
  return env;
}

std::string compactJSON(std::string_view raw) {
  if (strings::TrimSpace(raw).empty()) return "{}";
  // Invalid text, e.g. "{ oops", comes back exactly as written.
  if (!json::accept(raw)) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // String contents are copied verbatim and only blanks outside strings are dropped, so { "a b"
    // : [1, 2.50] } becomes {"a b":[1,2.50]}.
    if (c == '"') {
      const size_t end = StringEnd(raw, i);
      out.append(raw.substr(i, end - i));
      i = end - 1;
    } else if (!IsBlank(c)) {
      out += c;
    }
  }
  return out;
}

}  // namespace mt::ai
