// Reading the one JSON object a model replies with on each agent turn.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::ai {

struct agentEnvelope {
  std::string Thought;
  std::string Tool;
  std::string Args;   // raw JSON; "{}" when absent or null
  std::string Final;  // raw JSON exactly as written; empty when absent or null
};

// The first balanced JSON object of the reply (prose, code fences and any
// later object ignored), decoded. Errors: "no JSON object in reply", the
// JSON reader's error for an object that does not decode (or a "thought" or
// "tool" that is not a text), and "reply has neither \"tool\" nor
// \"final\"". Keys other than the four are ignored.
Result<agentEnvelope> parseAgentEnvelope(std::string_view reply);

// The value without insignificant white space; "{}" for an empty value; a
// value that is not valid JSON comes back as written. Nothing else changes:
// keys keep their order, numbers and escapes their spelling.
std::string compactJSON(std::string_view raw);

}  // namespace mt::ai
