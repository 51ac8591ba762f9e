/*
 * Decodes the assistant's JSON reply into CliReply. It falls back to the raw text whenever the
 * output is not one object whose known keys have the expected types.
 */
#include "services/claude/cli_reply.h"

#include <nlohmann/json.hpp>

namespace mt::claude {
namespace {

using nlohmann::json;

// Reads one key into `out`; false when present with the wrong type.
template <class T>
bool Field(const json& doc, const char* key, T& out) {
  auto it = doc.find(key);
  // Absent or null leaves `out` at its default and still counts as a match.
  if (it == doc.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else {
    if (!it->is_number_integer()) return false;
  }
  out = it->get<T>();
  return true;
}

}  // namespace

CliReply DecodeCliReply(std::string_view output) {
  CliReply raw;
  raw.result = std::string(output);
  json doc = json::parse(output, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return raw;
  // Fields go into a fresh reply, so a mismatch halfway returns raw untouched: {"result": 5} comes
  // back with decoded false and result holding that text.
  CliReply reply;
  reply.decoded = true;
  if (!Field(doc, "result", reply.result) || !Field(doc, "is_error", reply.is_error) ||
      !Field(doc, "subtype", reply.subtype) || !Field(doc, "api_error_status", reply.api_error_status) ||
      !Field(doc, "terminal_reason", reply.terminal_reason)) {
    return raw;
  }
  return reply;
}

}  // namespace mt::claude
