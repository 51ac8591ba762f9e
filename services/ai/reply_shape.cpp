/*
 * Readers for provider replies. Parse decodes the whole body and accepts only an object or null.
 * Array, Object and Text then pick single members; each returns null or "" when the member is
 * missing or null, and otherwise checks its type. Type errors take the form "json: cannot
 * unmarshal X into WHERE of type Y".
 */
#include "services/ai/reply_shape.h"

#include "base/textfmt.h"

namespace mt::ai::reply {
namespace {

const char* TypeName(const nlohmann::json& v) { return v.type_name(); }

// A non-object yields null here, so a null document, which Parse lets through, reads as if every
// member were missing.
const nlohmann::json* Member(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// For example, a top-level array passed through Parse gives: json: cannot unmarshal array into
// response of type object.
Error Mismatch(const nlohmann::json& v, std::string_view want, std::string_view where) {
  return Errorf("json: cannot unmarshal %s into %s of type %s", TypeName(v), where, want);
}

}  // namespace

Result<nlohmann::json> Parse(std::string_view body, std::string_view provider) {
  // The decoder's own text is not used: it quotes bytes of the reply.
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    // A parse_error carries the byte offset of the failure, which is cast to a signed 64-bit value
    // for %d.
    return Fail(Errorf("decode %s response: invalid JSON at byte %d", provider,
                       static_cast<int64_t>(e.byte)));
  } catch (const nlohmann::json::exception&) {
    // Other library exceptions carry no offset, so only the provider is named.
    return Fail(Errorf("decode %s response: invalid JSON", provider));
  }
  // A body of just "null" passes; every later member lookup on it then finds nothing.
  if (!doc.is_object() && !doc.is_null()) return Fail(Mismatch(doc, "object", "response"));
  return doc;
}

Result<const nlohmann::json*> Array(const nlohmann::json& obj, std::string_view key,
                                    std::string_view where) {
  const nlohmann::json* v = Member(obj, key);
  if (v != nullptr && !v->is_array()) return Fail(Mismatch(*v, "array", where));
  return v;
}

Result<const nlohmann::json*> Object(const nlohmann::json& obj, std::string_view key,
                                     std::string_view where) {
  const nlohmann::json* v = Member(obj, key);
  if (v != nullptr && !v->is_object()) return Fail(Mismatch(*v, "object", where));
  return v;
}

Result<std::string> Text(const nlohmann::json& obj, std::string_view key, std::string_view where) {
  const nlohmann::json* v = Member(obj, key);
  if (v == nullptr) return std::string();
  if (!v->is_string()) return Fail(Mismatch(*v, "string", where));
  return v->get<std::string>();
}

// Used for array elements, where a null element is allowed.
Result<void> ExpectObject(const nlohmann::json& v, std::string_view where) {
  if (!v.is_object() && !v.is_null()) return Fail(Mismatch(v, "object", where));
  return {};
}

}  // namespace mt::ai::reply
