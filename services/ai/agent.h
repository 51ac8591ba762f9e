// The agent loop: a language model solves a task by calling tools that the
// calling service offers, one call per turn, until it gives a final answer.
//
// The loop is stateless towards the model. Every turn sends one complete
// prompt (the caller's system text, the tools, the reply format and rules,
// the task and a transcript of the calls so far) and expects one JSON object
// back: {"thought", "tool", "args"} to call a tool, or {"thought", "final"}
// to answer. Tool results are cut to MaxResultBytes; once the transcript
// grows past 28,000 bytes the oldest results are shown as elided.
//
// A run ends in exactly one stop state:
//   "final"      a reply carried a final answer                (no error)
//   "max-turns"  the extra final turn gave no final answer
//                ("agent did not produce a final answer within %d turns")
//   "deadline"   a model call failed after the run's context had ended (its
//                deadline passed or the caller cancelled); the error is that
//                context's own error, kDeadlineExceeded or kCanceled, not
//                the failed call's wording
//   "error"      no tools ("agent requires at least one tool"), a model call
//                that failed with the context still live (its error), or the
//                third unparseable reply of the run ("agent produced no valid
//                JSON after 3 attempts")
// Tool failures never end a run: the model sees "ERROR: " and the error text.
//
// A run happens on the caller's thread: model calls, tool runs and OnStep
// callbacks one after another. Several runs may go on at once; they share
// only the command-line assistant's three process-wide slots (a slot is
// held for each model call, not across tool runs).
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::ai {

// One tool offered to the model.
struct Tool {
  std::string Name;         // snake case, e.g. "search_samples"
  std::string Description;  // one line shown to the model
  std::string ArgsExample;  // an example arguments object, shown to the model
  std::any ArgsType;        // a value of the tool's argument record; the loop ignores it
  // Performs the call with the run's context and the arguments as the model
  // wrote them ("{}" when absent); the text is the result shown to the model.
  std::function<Result<std::string>(const Context&, std::string_view args)> Run;
};

// One step of a run, as shown to the user.
struct AgentStep {
  int Turn = 0;         // from 1
  std::string Thought;  // the model's thought of that turn
  std::string Tool;     // the tool named by the model
  std::string Args;     // the arguments, compact JSON
  std::string Result;   // the tool's result, cut to MaxResultBytes
  std::string Error;    // what went wrong in this step
  bool Final = false;   // the step carries the final answer
  friend bool operator==(const AgentStep&, const AgentStep&) = default;
};

struct AgentRequest {
  std::string System;  // the first part of every prompt
  std::string Task;    // the user's request
  std::vector<Tool> Tools;
  int MaxTurns = 0;                     // 0 or less: 8
  std::chrono::milliseconds Deadline{0};  // the whole run; 0 or less: 150 s
  int MaxResultBytes = 0;               // 0 or less: 6000
  std::function<void(const AgentStep&)> OnStep;  // called for each step; may be empty
};

struct AgentResult {
  std::string Final;  // the raw JSON of the final answer, exactly as written; empty without one
  std::vector<AgentStep> Steps;
  int Turns = 0;     // the last turn started
  std::string Stop;  // "final", "max-turns", "deadline" or "error"
};

// A result with the error of its stop state. The result is valid on every
// path: the steps and turns so far and the stop reason.
struct AgentOutcome {
  AgentResult result;
  std::optional<Error> error;
};

inline constexpr int kDefaultMaxTurns = 8;
inline constexpr std::chrono::seconds kDefaultAgentDeadline{150};
inline constexpr int kDefaultMaxResultBytes = 6000;
inline constexpr size_t kTranscriptBudgetBytes = 28000;

// What the calling services hold: the Tagger, or a fake in their tests.
class AgentRunner {
 public:
  virtual ~AgentRunner() = default;
  // Whether a model provider is usable now.
  virtual bool HasProvider() = 0;
  virtual AgentOutcome RunAgent(const Context& ctx, const AgentRequest& request) = 0;
};

// One model call of a turn: the answer to the prompt, or the call's error.
using AgentCompletion =
    std::function<Result<std::string>(const Context& ctx, std::string_view prompt)>;

// The loop itself, over any completion (the Tagger passes its agent-purpose
// completion).
AgentOutcome RunAgentLoop(const Context& ctx, const AgentRequest& request,
                          const AgentCompletion& complete);

// JSON forms for the user interface: a step with every key but "turn" left
// out when empty; a result as {"final", "steps", "turns", "stop"} with the
// final answer's raw JSON (null when empty).
void WriteValue(json::Writer& w, const AgentStep& step);
void WriteValue(json::Writer& w, const AgentResult& result);

}  // namespace mt::ai
