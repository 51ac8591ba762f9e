// Reading the few fields the transport needs out of a provider's JSON reply,
// by the decoding rules of its records: a missing or null field is its zero
// value (empty list, empty text), a field of another type is an error, and
// every other field is ignored.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/errors.h"

namespace mt::ai::reply {

// The reply decoded; `provider` names it in the error texts.
Result<nlohmann::json> Parse(std::string_view body, std::string_view provider);

// The member `key` of an object as an array (null when missing or null).
// `where` names the value in the error text.
Result<const nlohmann::json*> Array(const nlohmann::json& obj, std::string_view key,
                                    std::string_view where);
// The member `key` of an object as an object (null when missing or null).
Result<const nlohmann::json*> Object(const nlohmann::json& obj, std::string_view key,
                                     std::string_view where);
// The member `key` of an object as a text ("" when missing or null).
Result<std::string> Text(const nlohmann::json& obj, std::string_view key, std::string_view where);
// An element that must be an object (or null).
Result<void> ExpectObject(const nlohmann::json& v, std::string_view where);

}  // namespace mt::ai::reply
