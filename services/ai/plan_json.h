// Decoding the planners' JSON documents by one set of rules: a missing or
// null member leaves the field at its zero value, a member of another type
// is an error naming the member, integers must be whole JSON integers (2.5
// and "2" are refused), and members the record does not hold are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/errors.h"

namespace mt::ai::specjson {

// The text from the first "{" to the last "}" decoded as an object; "no
// JSON object in LLM response" when there is no such text, the JSON
// reader's error when it does not decode.
Result<nlohmann::json> ParseReplyObject(std::string_view reply);

// Reads one member of `obj` into `out`.
Result<void> Text(const nlohmann::json& obj, const char* key, std::string& out);
Result<void> Number(const nlohmann::json& obj, const char* key, double& out);
Result<void> Int(const nlohmann::json& obj, const char* key, int& out);
Result<void> Bool(const nlohmann::json& obj, const char* key, bool& out);
Result<void> Texts(const nlohmann::json& obj, const char* key, std::vector<std::string>& out);
Result<void> Ints(const nlohmann::json& obj, const char* key, std::vector<int>& out);

}  // namespace mt::ai::specjson
