// The JSON document a completion run prints on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mt::claude {

struct CliReply {
  // True when the output was such a document; otherwise `result` holds the
  // whole output as it came and the other fields are empty.
  bool decoded = false;
  std::string result;     // "result": the answer text
  bool is_error = false;  // "is_error"
  std::string subtype;    // "subtype"
  int64_t api_error_status = 0;  // "api_error_status": an HTTP status when above 0
  std::string terminal_reason;   // "terminal_reason"
};

// Reads the output as one JSON object with the keys above (others ignored,
// null counts as absent). Anything else (plain text, another JSON value, a
// key of the wrong type, trailing text) is not such a document.
CliReply DecodeCliReply(std::string_view output);

}  // namespace mt::claude
