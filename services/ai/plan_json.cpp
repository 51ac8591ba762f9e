/*
 * Member readers shared by the planners' reply parsers. ParseReplyObject cuts the object out of
 * the model's prose and decodes it. Each reader then looks up one key through Member, leaves `out`
 * untouched when the key is missing or null, and checks the type before writing. A wrong type
 * yields a "cannot read" error naming the key, which the caller wraps in its own prefix.
 */
#include "services/ai/plan_json.h"

#include <limits>

#include "base/textfmt.h"
#include "services/ai/lenient_json.h"

namespace mt::ai::specjson {
namespace {

using nlohmann::json;

// An explicit null counts as absent, so `"bpm": null` leaves the field at whatever value it
// already held.
const json* Member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// For example, "bars":"2" read as an integer gives: cannot read "bars": a string is not an
// integer.
Error Mismatch(const char* key, const json& v, const char* want) {
  return Error(Sprintf("cannot read %q: a %s is not %s", key, v.type_name(), want));
}

// The JSON library stores non-negative integers as unsigned and negative ones as signed, so both
// kinds are checked; floats such as 1.5 match neither. The range test keeps get<int> from
// overflowing, so 3000000000 is refused.
bool IsInt(const json& v) {
  if (v.is_number_unsigned()) {
    return v.get<json::number_unsigned_t>() <=
           static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max());
  }
  if (!v.is_number_integer()) return false;
  const auto n = v.get<json::number_integer_t>();
  return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
}

}  // namespace

// Any exception from the JSON reader becomes the error text as it stands; callers add their own
// prefix.
Result<json> ParseReplyObject(std::string_view reply) {
  const auto slice = SliceOuter(reply, '{', '}');
  if (!slice) return Fail("no JSON object in LLM response");
  try {
    return json::parse(*slice);
  } catch (const json::exception& e) {
    return Fail(std::string(e.what()));
  }
}

Result<void> Text(const json& obj, const char* key, std::string& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_string()) return Fail(Mismatch(key, *v, "a text"));
  out = v->get<std::string>();
  return {};
}

// Both integers and floats pass is_number, so 174 and 132.5 both read as doubles.
Result<void> Number(const json& obj, const char* key, double& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_number()) return Fail(Mismatch(key, *v, "a number"));
  out = v->get<double>();
  return {};
}

Result<void> Int(const json& obj, const char* key, int& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!IsInt(*v)) return Fail(Mismatch(key, *v, "an integer"));
  out = v->get<int>();
  return {};
}

Result<void> Bool(const json& obj, const char* key, bool& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_boolean()) return Fail(Mismatch(key, *v, "a boolean"));
  out = v->get<bool>();
  return {};
}

// The output is cleared only after the member is known to be an array. Elements are appended in
// order, and a null element becomes an empty text.
Result<void> Texts(const json& obj, const char* key, std::vector<std::string>& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_array()) return Fail(Mismatch(key, *v, "a list of texts"));
  out.clear();
  for (const json& e : *v) {
    if (e.is_null()) {
      out.emplace_back();
    } else if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else {
      return Fail(Mismatch(key, e, "a text"));
    }
  }
  return {};
}

// A null element becomes 0, which in a step row means no hit.
Result<void> Ints(const json& obj, const char* key, std::vector<int>& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_array()) return Fail(Mismatch(key, *v, "a list of integers"));
  out.clear();
  for (const json& e : *v) {
    if (e.is_null()) {
      out.push_back(0);
    } else if (IsInt(e)) {
      out.push_back(e.get<int>());
    } else {
      return Fail(Mismatch(key, e, "an integer"));
    }
  }
  return {};
}

}  // namespace mt::ai::specjson
