// The prompt of one agent turn and the transcript it carries.
#pragma once

#include <string>
#include <vector>

#include "services/ai/agent.h"

namespace mt::ai {

// What happened so far: a call (tool, compact arguments, result) or, when
// `note` is set, a note to the model.
struct transcriptEntry {
  std::string tool;
  std::string args;
  std::string result;
  std::string note;
};

// Notes as "NOTE: ...", calls as "CALL tool args\nRESULT: ...". Past
// kTranscriptBudgetBytes the call results are elided oldest first until the
// text fits (or no call is left); notes are never elided.
std::string renderTranscript(const std::vector<transcriptEntry>& entries);

// The full prompt of turn `turn` of at most `max_turns`; `final_turn` asks
// for the answer without offering tools.
std::string renderAgentPrompt(const std::vector<transcriptEntry>& transcript, int turn,
                              int max_turns, bool final_turn, const AgentRequest& request);

}  // namespace mt::ai
