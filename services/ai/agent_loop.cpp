/*
 * Drives one agent run. Each turn renders the full prompt from the request and the transcript kept
 * in Run, calls the completion, and parses the reply with parseAgentEnvelope. The turn then either
 * ends the run with a final answer or runs one tool and records the call. Steps reach the result
 * and OnStep as they happen, while notes and calls go to the transcript that the next prompt
 * shows. After the numbered turns, one extra turn asks only for a final answer.
 */
#include <map>

#include "base/json.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/ai/agent.h"
#include "services/ai/agent_envelope.h"
#include "services/ai/agent_prompt.h"
#include "services/ai/tagger.h"

namespace mt::ai {
namespace {

// The counter spans the whole run and never resets, so the third unparseable reply ends the run
// whether or not the three are consecutive.
constexpr int kMaxUnparseable = 2;

// One run's moving parts.
class Run {
 public:
  Run(const AgentRequest& req, AgentResult& result) : req_(req), result_(result) {}

  // OnStep is handed the stored copy, after the step is already part of the result.
  void AddStep(AgentStep step) {
    result_.Steps.push_back(std::move(step));
    if (req_.OnStep) req_.OnStep(result_.Steps.back());
  }
  // A note fills only the last field of a transcript entry and a call only the first three; the
  // renderer shows them as NOTE and CALL/RESULT lines.
  void Note(std::string note) { transcript_.push_back({"", "", "", std::move(note)}); }
  void Call(std::string tool, std::string args, std::string res) {
    transcript_.push_back({std::move(tool), std::move(args), std::move(res), ""});
  }
  const std::vector<transcriptEntry>& Transcript() const { return transcript_; }

 private:
  const AgentRequest& req_;
  AgentResult& result_;
  std::vector<transcriptEntry> transcript_;
};

AgentStep Step(int turn, std::string thought = "", std::string tool = "", std::string args = "") {
  AgentStep s;
  s.Turn = turn;
  s.Thought = std::move(thought);
  s.Tool = std::move(tool);
  s.Args = std::move(args);
  return s;
}

AgentStep Failed(AgentStep s, std::string error) {
  s.Error = std::move(error);
  return s;
}

AgentStep FinalStep(int turn, std::string thought) {
  AgentStep s = Step(turn, std::move(thought));
  s.Final = true;
  return s;
}

std::string ToolNames(const std::vector<Tool>& tools) {
  std::vector<std::string> names;
  for (const Tool& t : tools) names.push_back(t.Name);
  return strings::Join(names, ", ");
}

}  // namespace

AgentOutcome RunAgentLoop(const Context& ctx, const AgentRequest& req,
                          const AgentCompletion& complete) {
  AgentOutcome out;
  AgentResult& res = out.result;
  // Any early return that leaves Stop unset reports "error".
  res.Stop = "error";
  if (req.Tools.empty()) {
    out.error = Error("agent requires at least one tool");
    return out;
  }
  const auto deadline = req.Deadline.count() > 0
                            ? std::chrono::duration_cast<Clock::duration>(req.Deadline)
                            : std::chrono::duration_cast<Clock::duration>(kDefaultAgentDeadline);
  // The run's context adds the deadline to the caller's, so either the deadline or a caller cancel
  // ends it; the guard below calls release on every return.
  auto [run_ctx, release] = WithTimeout(ctx, deadline);
  struct Release {
    CancelFunc& fn;
    ~Release() { fn(); }
  } release_on_return{release};

  std::map<std::string, const Tool*, std::less<>> tools;
  // When two tools share a name, the later one wins.
  for (const Tool& t : req.Tools) tools[t.Name] = &t;
  const int max_turns = req.MaxTurns > 0 ? req.MaxTurns : kDefaultMaxTurns;
  const size_t max_result =
      static_cast<size_t>(req.MaxResultBytes > 0 ? req.MaxResultBytes : kDefaultMaxResultBytes);

  Run run(req, res);
  int unparseable = 0;
  std::optional<std::string> last_call;

  // A failed model call: "deadline" when the run's context has ended, and
  // then that context's reason rather than the call's own wording.
  auto call_failed = [&](const Error& e) {
    if (auto ended = run_ctx.Err()) {
      res.Stop = "deadline";
      out.error = *ended;
    } else {
      out.error = e;
    }
    return out;
  };

  for (int turn = 1; turn <= max_turns; ++turn) {
    // Turns is set before the call, so a failed call still reports the turn it was on.
    res.Turns = turn;
    auto reply = complete(run_ctx, renderAgentPrompt(run.Transcript(), turn, max_turns, false, req));
    if (!reply) return call_failed(reply.error());
    auto env = parseAgentEnvelope(*reply);
    if (!env) {
      run.AddStep(Failed(Step(turn), "unparseable reply: " + env.error().Message()));
      if (++unparseable > kMaxUnparseable) {
        out.error = Errorf("agent produced no valid JSON after %d attempts", unparseable);
        return out;
      }
      run.Note("Your previous reply was not valid JSON. Reply with ONLY one JSON object, no "
               "prose, no code fences.");
      continue;
    }
    if (!env->Final.empty()) {
      run.AddStep(FinalStep(turn, env->Thought));
      res.Final = env->Final;
      res.Stop = "final";
      return out;
    }
    // Names must match exactly, so "search " with a trailing blank is unknown.
    auto tool = tools.find(env->Tool);
    if (tool == tools.end()) {
      run.AddStep(Failed(Step(turn, env->Thought, env->Tool), "unknown tool"));
      run.Note(Sprintf("Tool %q does not exist. Choose one of: %s.", env->Tool,
                       ToolNames(req.Tools)));
      continue;
    }
    const std::string args = compactJSON(env->Args);
    // Compacting first makes {"q":1} and { "q" : 1 } the same key. Only the last executed call is
    // compared, so a repeat after any other executed call runs again, while skipped turns leave
    // last_call as it was.
    const std::string key = env->Tool + args;
    if (last_call == key) {
      run.AddStep(Failed(Step(turn, env->Thought, env->Tool, args), "duplicate call skipped"));
      run.Note("You just ran that exact call. Use different arguments, another tool, or answer "
               "with \"final\" now.");
      continue;
    }
    AgentStep step = Step(turn, env->Thought, env->Tool, args);
    std::string shown;
    // The tool gets the arguments as the model wrote them, not the compacted form kept in steps
    // and the transcript.
    auto result = tool->second->Run ? tool->second->Run(run_ctx, env->Args)
                                    : Result<std::string>(Fail("tool has no implementation"));
    if (result) {
      // The cut counts bytes: with the default, a 10000-byte result keeps its first 6000.
      shown = result->substr(0, std::min(result->size(), max_result));
      step.Result = shown;
    } else {
      step.Error = result.error().Message();
      // The step keeps the bare message; only the model sees the "ERROR: " prefix.
      shown = "ERROR: " + result.error().Message();
    }
    run.AddStep(std::move(step));
    run.Call(env->Tool, args, std::move(shown));
    last_call = key;
  }

  res.Turns = max_turns + 1;
  auto reply =
      complete(run_ctx, renderAgentPrompt(run.Transcript(), max_turns + 1, max_turns, true, req));
  if (!reply) return call_failed(reply.error());
  auto env = parseAgentEnvelope(*reply);
  // Any other reply, including an unparseable one, ends in "max-turns" and adds no step.
  if (env && !env->Final.empty()) {
    run.AddStep(FinalStep(max_turns + 1, env->Thought));
    res.Final = env->Final;
    res.Stop = "final";
    return out;
  }
  res.Stop = "max-turns";
  out.error = Errorf("agent did not produce a final answer within %d turns", max_turns);
  return out;
}

AgentOutcome Tagger::RunAgent(const Context& ctx, const AgentRequest& request) {
  return RunAgentLoop(ctx, request, [this](const Context& c, std::string_view prompt) {
    return completeFor(c, Purpose::kAgent, prompt);
  });
}

void WriteValue(json::Writer& w, const AgentStep& s) {
  w.BeginObject();
  // The turn is always written, the other keys only when non-empty, and "final" only when true.
  w.Field("turn", s.Turn);
  w.OmitEmptyField("thought", s.Thought);
  w.OmitEmptyField("tool", s.Tool);
  w.OmitEmptyField("args", s.Args);
  w.OmitEmptyField("result", s.Result);
  w.OmitEmptyField("error", s.Error);
  if (s.Final) w.Field("final", true);
  w.EndObject();
}

void WriteValue(json::Writer& w, const AgentResult& r) {
  w.BeginObject();
  w.Key("final");
  // The final answer goes in as JSON rather than as a quoted string, or as null when there is
  // none.
  if (r.Final.empty()) {
    w.Null();
  } else {
    w.Raw(r.Final);
  }
  w.Key("steps");
  w.BeginArray();
  for (const AgentStep& s : r.Steps) WriteValue(w, s);
  w.EndArray();
  w.Field("turns", r.Turns);
  w.Field("stop", r.Stop);
  w.EndObject();
}

}  // namespace mt::ai
