/*
 * Tests the agent loop against scripted completions and recording tools, and also the envelope
 * parser, transcript elision, the tool registry and full runs through the Tagger fixture.
 * ScriptedModel hands out replies in order and keeps every prompt, so a test can check both what
 * the loop did and what the model was shown. Recorder tools keep the argument text they received.
 * The end-to-end tests route the same three replies through each web provider and the command-line
 * assistant.
 */
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "services/ai/agent.h"
#include "services/ai/agent_envelope.h"
#include "services/ai/agent_prompt.h"
#include "services/ai/tagger_fixture.h"
#include "services/ai/tool_registry.h"

namespace mt::ai {
namespace {

using namespace std::chrono_literals;

// A model that answers from a script and keeps every prompt. Past the
// script's end it fails.
struct ScriptedModel {
  std::deque<std::string> replies;
  std::vector<std::string> prompts;

  AgentCompletion Fn() {
    return [this](const Context& ctx, std::string_view prompt) -> Result<std::string> {
      // The prompt is kept before any failure, so even a run whose first call fails has one prompt
      // recorded.
      prompts.emplace_back(prompt);
      // A done context yields a failure worded unlike the context's error, which lets tests check
      // that the loop reports the context's own error instead.
      if (ctx.Done()) return Fail("claude CLI timed out after 3m0s");
      // Running out of replies fails while the context is still live, which is the case that must
      // end in "error".
      if (replies.empty()) return Fail("500 Internal Server Error: boom");
      std::string r = replies.front();
      replies.pop_front();
      return r;
    };
  }
};

// A tool that records its calls and answers `result`.
struct Recorder {
  std::vector<std::string> args;
  std::string result = "ok";

  Tool Make(const std::string& name) {
    Tool t;
    t.Name = name;
    t.Description = "does " + name;
    t.ArgsExample = R"({"q":"..."})";
    t.Run = [this](const Context&, std::string_view a) -> Result<std::string> {
      // Arguments are recorded as passed, which is the model's raw spelling.
      args.emplace_back(a);
      return result;
    };
    return t;
  }
};

AgentRequest Request(std::vector<Tool> tools) {
  AgentRequest r;
  r.System = "SYSTEM";
  // The quotes in the task check that the prompt quotes and escapes it.
  r.Task = "find \"kicks\"";
  r.Tools = std::move(tools);
  return r;
}

TEST(AgentLoop, WithoutToolsItFailsAtOnce) {
  ScriptedModel model;
  auto out = RunAgentLoop(Background(), Request({}), model.Fn());
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(out.error->Message(), "agent requires at least one tool");
  EXPECT_EQ(out.result.Stop, "error");
  // Turns stays 0 because the tool check comes before the first turn.
  EXPECT_EQ(out.result.Turns, 0);
  EXPECT_TRUE(out.result.Steps.empty());
  EXPECT_TRUE(model.prompts.empty());
}

TEST(AgentLoop, TwoCallsThenAFinalAnswer) {
  Recorder search, inspect;
  inspect.result = "id 7: kick";
  ScriptedModel model;
  // The first reply wraps its object in prose, has braces inside strings and a second object after
  // it; only the first balanced object counts, so "final":1 is ignored. The second reply sits in a
  // code fence and spaces its args.
  model.replies = {
      R"(Let me look. {"thought":"use } here","tool":"search","args":{"q":"{"}} {"final":1})",
      "```json\n{\"thought\":\"check\",\"tool\":\"inspect\",\"args\":{ \"id\" : 7 }}\n```",
      R"({"thought":"done","final":{ "ids": [7] }})",
  };
  std::vector<int> seen;
  AgentRequest req = Request({search.Make("search"), inspect.Make("inspect")});
  req.OnStep = [&](const AgentStep& s) { seen.push_back(s.Turn); };
  auto out = RunAgentLoop(Background(), req, model.Fn());
  EXPECT_FALSE(out.error.has_value());
  EXPECT_EQ(out.result.Stop, "final");
  EXPECT_EQ(out.result.Final, R"({ "ids": [7] })");  // as written
  EXPECT_EQ(out.result.Turns, 3);
  // Tools receive the raw argument text, e.g. { "id" : 7 }, while the step below holds the
  // compacted {"id":7}.
  EXPECT_EQ(search.args, (std::vector<std::string>{R"({"q":"{"})"}));
  EXPECT_EQ(inspect.args, (std::vector<std::string>{R"({ "id" : 7 })"}));
  ASSERT_EQ(out.result.Steps.size(), 3u);
  AgentStep want_call;
  want_call.Turn = 2;
  want_call.Thought = "check";
  want_call.Tool = "inspect";
  want_call.Args = R"({"id":7})";
  want_call.Result = "id 7: kick";
  EXPECT_EQ(out.result.Steps[1], want_call);
  EXPECT_TRUE(out.result.Steps[2].Final);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  // The third prompt lists both earlier calls in order, with compacted args.
  EXPECT_NE(model.prompts[2].find("TRANSCRIPT SO FAR:\nCALL search {\"q\":\"{\"}\nRESULT: ok\n"
                                  "CALL inspect {\"id\":7}\nRESULT: id 7: kick\n"),
            std::string::npos);

  json::Writer w;
  WriteValue(w, out.result);
  // Empty step keys are left out, and "final" appears only on the third step.
  EXPECT_EQ(w.Take(),
            R"({"final":{"ids":[7]},"steps":[{"turn":1,"thought":"use } here","tool":"search",)"
            R"("args":"{\"q\":\"{\"}","result":"ok"},{"turn":2,"thought":"check","tool":"inspect",)"
            R"("args":"{\"id\":7}","result":"id 7: kick"},{"turn":3,"thought":"done","final":true}],)"
            R"("turns":3,"stop":"final"})");
}

TEST(AgentLoop, TheFirstTurnsPrompt) {
  Recorder r;
  ScriptedModel model;
  model.replies = {R"({"final":"x"})"};
  auto out = RunAgentLoop(Background(), Request({r.Make("search")}), model.Fn());
  EXPECT_EQ(out.result.Final, "\"x\"");
  // With MaxTurns unset, the prompt counts turns against the default of 8.
  EXPECT_EQ(model.prompts.at(0),
            "SYSTEM\n\nTOOLS — call ONE per reply:\n- search: does search\n  args: {\"q\":\"...\"}\n"
            "\nREPLY FORMAT — exactly one JSON object, no prose, no code fences.\nTo use a tool:\n"
            "{\"thought\":\"why this call\",\"tool\":\"<name>\",\"args\":{...}}\n"
            "When you have enough evidence, answer:\n"
            "{\"thought\":\"how you decided\",\"final\":{...}}\n\nRules:\n"
            "- Only ever reference ids that appeared in a TOOL RESULT. Never invent ids.\n"
            "- Gather evidence first; do not answer before you have seen candidates.\n"
            "- Do not repeat an identical call.\n"
            "- You are on turn 1 of at most 8; answer with \"final\" before running out.\n"
            "\nUSER REQUEST: \"find \\\"kicks\\\"\"\n");
}

TEST(AgentEnvelope, Table) {
  struct Case {
    const char* reply;
    const char* error;  // "" for success
    const char* tool;
    const char* args;
    const char* final;
  };
  // The rows trace the null and blank rules: "final":null is absent, "final":"" is a final answer,
  // a blank tool counts as missing, an unclosed object is no object at all, and args keep their
  // raw spelling such as [1, 2].
  const Case cases[] = {
      {R"({"tool":"t","final":null})", "", "t", "{}", ""},
      {R"({"final":null})", R"(reply has neither "tool" nor "final")", "", "", ""},
      {R"({"tool":"  "})", R"(reply has neither "tool" nor "final")", "", "", ""},
      {R"({"tool":"t","args":null,"final":""})", "", "t", "{}", R"("")"},
      {"no json here", "no JSON object in reply", "", "", ""},
      {R"({"tool":"t")", "no JSON object in reply", "", "", ""},
      {R"({"thought":5,"tool":"t"})", R"(cannot read "thought": a number is not a text)", "", "",
       ""},
      {R"({"tool":"t","args":[1, 2],"extra":{}})", "", "t", "[1, 2]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    auto got = parseAgentEnvelope(c.reply);
    if (*c.error != '\0') {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->Tool, c.tool);
    EXPECT_EQ(got->Args, c.args);
    EXPECT_EQ(got->Final, c.final);
  }
  EXPECT_EQ(compactJSON(""), "{}");
  EXPECT_EQ(compactJSON("{ \"a b\" : [1, 2.50] }"), "{\"a b\":[1,2.50]}");
  EXPECT_EQ(compactJSON("{ oops"), "{ oops");
}

TEST(AgentLoop, UnknownToolsAndRepeatedCallsCostATurnAndLeaveANote) {
  Recorder r;
  ScriptedModel model;
  // Turn by turn: 1 names the unknown "search "; 2 runs; 3 repeats turn 2 once compacted and is
  // skipped; 4 runs other; 5 runs search again because the last executed call was other; 6
  // answers.
  model.replies = {
      R"({"tool":"search ","args":{}})",
      R"({"tool":"search","args":{"q":1}})",
      R"({"tool":"search","args":{ "q" : 1 }})",
      R"({"tool":"other","args":{}})",
      R"({"tool":"search","args":{"q":1}})",
      R"({"final":{}})",
  };
  Recorder other;
  auto out = RunAgentLoop(Background(), Request({r.Make("search"), other.Make("other")}),
                          model.Fn());
  EXPECT_EQ(out.result.Stop, "final");
  ASSERT_EQ(out.result.Steps.size(), 6u);
  EXPECT_EQ(out.result.Steps[0].Error, "unknown tool");
  EXPECT_EQ(out.result.Steps[0].Tool, "search ");
  EXPECT_EQ(out.result.Steps[2].Error, "duplicate call skipped");
  EXPECT_EQ(out.result.Steps[2].Args, R"({"q":1})");
  EXPECT_EQ(out.result.Steps[4].Error, "");  // runs again after another call
  // Only turns 2 and 5 reached the search tool.
  EXPECT_EQ(r.args.size(), 2u);
  // prompts[1] follows turn 1 and prompts[3] follows turn 3, so each carries the note that turn
  // left.
  EXPECT_NE(model.prompts[1].find(
                "NOTE: Tool \"search \" does not exist. Choose one of: search, other.\n"),
            std::string::npos);
  EXPECT_NE(model.prompts[3].find("NOTE: You just ran that exact call. Use different arguments, "
                                  "another tool, or answer with \"final\" now.\n"),
            std::string::npos);
}

TEST(AgentLoop, TheThirdUnparseableReplyEndsTheRun) {
  Recorder r;
  ScriptedModel model;
  // Two bad replies, two valid calls, then a third bad reply: the count spans the run, so turn 5
  // ends it.
  model.replies = {"nope", "still nope", R"({"tool":"t","args":{"a":1}})",
                   R"({"tool":"t","args":{"a":2}})", "{\"broken\": }"};
  auto out = RunAgentLoop(Background(), Request({r.Make("t")}), model.Fn());
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(out.error->Message(), "agent produced no valid JSON after 3 attempts");
  EXPECT_EQ(out.result.Stop, "error");
  EXPECT_EQ(out.result.Turns, 5);
  ASSERT_EQ(out.result.Steps.size(), 5u);
  EXPECT_EQ(out.result.Steps[0].Error, "unparseable reply: no JSON object in reply");
  EXPECT_TRUE(out.result.Steps[4].Error.starts_with("unparseable reply: "));
  EXPECT_NE(model.prompts[1].find("NOTE: Your previous reply was not valid JSON. Reply with ONLY "
                                  "one JSON object, no prose, no code fences.\n"),
            std::string::npos);
}

TEST(AgentLoop, OutOfTurns) {
  Recorder r;
  ScriptedModel model;
  model.replies = {R"({"tool":"t"})", R"({"tool":"t","args":{"again":true}})"};
  AgentRequest req = Request({r.Make("t")});
  // One numbered turn plus the extra turn makes two model calls.
  req.MaxTurns = 1;
  auto out = RunAgentLoop(Background(), req, model.Fn());
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(out.error->Message(), "agent did not produce a final answer within 1 turns");
  EXPECT_EQ(out.result.Stop, "max-turns");
  EXPECT_EQ(out.result.Turns, 2);
  // The extra turn's non-final reply adds no step and runs no tool.
  EXPECT_EQ(out.result.Steps.size(), 1u);
  EXPECT_EQ(r.args.size(), 1u);
  const std::string& last = model.prompts.at(1);
  EXPECT_NE(last.find("SYSTEM\n\nYou are out of turns. Answer NOW"), std::string::npos);
  // The extra turn's prompt leaves out the tool list.
  EXPECT_EQ(last.find("TOOLS"), std::string::npos);

  // A final answer on the extra turn still counts.
  ScriptedModel late;
  late.replies = {R"({"tool":"t"})", R"({"final":[1]})"};
  // This reuses req with MaxTurns 1, so the final answer arrives on turn 2.
  auto ok = RunAgentLoop(Background(), req, late.Fn());
  EXPECT_EQ(ok.result.Stop, "final");
  EXPECT_EQ(ok.result.Steps.back().Turn, 2);
}

TEST(AgentLoop, ResultsAreCutAndFailuresShownToTheModel) {
  Recorder big;
  big.result = std::string(10000, 'x');
  Tool failing;
  failing.Name = "fail";
  // This tool has no description or example, and the loop still offers and runs it.
  failing.Run = [](const Context&, std::string_view) -> Result<std::string> {
    return Fail("no such sample");
  };
  ScriptedModel model;
  // Replies without args run with "{}", which is why the transcript shows "CALL fail {}".
  model.replies = {R"({"tool":"big"})", R"({"tool":"fail"})", R"({"final":{}})"};
  auto out = RunAgentLoop(Background(), Request({big.Make("big"), failing}), model.Fn());
  // The 10000-byte result is cut to the default 6000.
  EXPECT_EQ(out.result.Steps[0].Result.size(), 6000u);
  EXPECT_EQ(out.result.Steps[1].Error, "no such sample");
  const std::string& p = model.prompts.at(2);
  EXPECT_NE(p.find("RESULT: " + std::string(6000, 'x') + "\nCALL fail {}\n"
                   "RESULT: ERROR: no such sample\n"),
            std::string::npos);
}

TEST(AgentTranscript, OldestResultsAreElidedFirst) {
  std::vector<transcriptEntry> entries;
  entries.push_back({"", "", "", "a note"});
  // One note and eight 6000-byte results, lettered a to h, total far above the 28,000-byte budget.
  for (int i = 0; i < 8; ++i) entries.push_back({"t", "{}", std::string(6000, 'a' + i), ""});
  const std::string text = renderTranscript(entries);
  EXPECT_LE(text.size(), kTranscriptBudgetBytes);
  // The note stays, the four oldest results (a to d) are elided, and e onward are shown in full,
  // which brings the text under the budget.
  EXPECT_TRUE(text.starts_with("NOTE: a note\n"
                               "CALL t {}\nRESULT: [elided to save space]\n"
                               "CALL t {}\nRESULT: [elided to save space]\n"
                               "CALL t {}\nRESULT: [elided to save space]\n"
                               "CALL t {}\nRESULT: [elided to save space]\n"
                               "CALL t {}\nRESULT: eeee"));
  EXPECT_NE(text.find(std::string(6000, 'h')), std::string::npos);
  // Under the budget nothing is elided.
  entries.resize(3);
  EXPECT_EQ(renderTranscript(entries).find("elided"), std::string::npos);
}

TEST(AgentLoop, ADeadlineInsideAToolStopsAtTheNextModelCall) {
  Tool slow;
  slow.Name = "slow";
  bool saw_deadline = false;
  slow.Run = [&](const Context& ctx, std::string_view) -> Result<std::string> {
    // The tool receives the run's context, which carries the 100 ms deadline.
    saw_deadline = ctx.Deadline().has_value();
    SleepFor(ctx, 10s);
    // The tool fails with the context's error, so the step reads "context deadline exceeded" while
    // the run goes on to its next model call.
    return Fail(*ctx.Err());
  };
  ScriptedModel model;
  model.replies = {R"({"tool":"slow"})", R"({"final":{}})"};
  AgentRequest req = Request({slow});
  req.Deadline = 100ms;
  auto out = RunAgentLoop(Background(), req, model.Fn());
  EXPECT_TRUE(saw_deadline);
  EXPECT_EQ(out.result.Stop, "deadline");
  ASSERT_TRUE(out.error.has_value());
  // The model's own failure text gives way to the run context's error.
  EXPECT_TRUE(out.error->Is(kDeadlineExceeded));  // not the assistant's own time-out
  EXPECT_EQ(out.result.Steps.size(), 1u);
  EXPECT_EQ(out.result.Steps[0].Error, "context deadline exceeded");

  // The caller's cancel is reported as such.
  auto [ctx, cancel] = WithCancel(Background());
  // The context is cancelled before the run starts, so the first model call fails with it already
  // ended.
  cancel();
  ScriptedModel idle;
  Recorder r;
  auto cancelled = RunAgentLoop(ctx, Request({r.Make("t")}), idle.Fn());
  EXPECT_EQ(cancelled.result.Stop, "deadline");
  EXPECT_TRUE(cancelled.error->Is(kCanceled));

  // A failed call with the run still live is an error.
  auto failed = RunAgentLoop(Background(), Request({r.Make("t")}), idle.Fn());
  EXPECT_EQ(failed.result.Stop, "error");
  EXPECT_EQ(failed.error->Message(), "500 Internal Server Error: boom");
  EXPECT_EQ(failed.result.Turns, 1);
}

TEST(ToolRegistry, ConcurrentRegistrationAndSnapshots) {
  ToolRegistry reg;
  {
    // The jthreads join when this block ends, before the size is checked.
    std::vector<std::jthread> threads;
    // Eight threads each register 50 tools under ten names of their own (j % 10), so
    // re-registration replaces entries and 80 names remain.
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        for (int j = 0; j < 50; ++j) {
          Tool t;
          t.Name = "tool_" + std::to_string(i) + "_" + std::to_string(j % 10);
          reg.Register(t);
          (void)reg.Tools();
          reg.Find(t.Name);
        }
      });
    }
  }
  EXPECT_EQ(reg.Size(), 80u);
  Tool replaced;
  replaced.Name = "tool_0_0";
  replaced.Description = "new";
  // Registering an existing name replaces the tool rather than adding a second one.
  reg.Register(replaced);
  EXPECT_EQ(reg.Find("tool_0_0")->Description, "new");
  EXPECT_TRUE(reg.Remove("tool_0_0"));
  EXPECT_FALSE(reg.Find("tool_0_0").has_value());
}

// End to end: two tool calls and a final answer through each transport.
class AgentRunTest : public testfix::TaggerFixture {
 protected:
  // The same three replies serve every transport: two calls, then a final answer.
  const std::vector<std::string> kReplies = {
      R"({"thought":"look","tool":"search","args":{"q":"kick"}})",
      R"({"thought":"more","tool":"inspect","args":{"id":3}})",
      R"({"thought":"done","final":{"ids":[3]}})",
  };

  void Check(AgentRunner& runner) {
    Recorder search, inspect;
    auto out = runner.RunAgent(Background(), Request({search.Make("search"),
                                                      inspect.Make("inspect")}));
    EXPECT_FALSE(out.error.has_value()) << out.error->Message();
    EXPECT_EQ(out.result.Stop, "final");
    // The reply's final answer is already compact, so it compares equal as written.
    EXPECT_EQ(out.result.Final, R"({"ids":[3]})");
    EXPECT_EQ(search.args.size(), 1u);
    EXPECT_EQ(inspect.args.size(), 1u);
  }
};

TEST_F(AgentRunTest, AgainstEachWebProvider) {
  for (const char* provider : {"anthropic", "openai", "gemini"}) {
    SCOPED_TRACE(provider);
    auto tagger = MakeWeb(provider);
    const size_t before = server_.Requests().size();
    // Each provider is queued the three replies in order, and the count taken before lets the test
    // count only this provider's requests.
    for (const std::string& r : kReplies) Answer(provider, {r});
    Check(*tagger);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size() - before, 3u);
    // Only the last request is inspected, the one that returned the final answer.
    const auto body = nlohmann::json::parse(requests.back().body);
    if (std::string(provider) == "anthropic") {
      EXPECT_EQ(body["model"], "agent-anthropic");
      EXPECT_EQ(body["max_tokens"], 3000);
    }
    if (std::string(provider) == "gemini") {
      EXPECT_EQ(requests.back().path, "/v1beta/models/agent-gemini:generateContent");
    }
  }
}

TEST_F(AgentRunTest, AgainstTheAssistant) {
  // Makes the command-line assistant the active provider and marks it signed in before the Tagger
  // is built.
  keys_.active = "claude-cli";
  signed_in_ = true;
  nlohmann::json replies = nlohmann::json::array();
  for (const std::string& r : kReplies) replies.push_back({{"stdout", testfix::AssistantReply(r)}});
  fake_.Script({{"completion", {{"replies", replies}}}});
  auto tagger = Make();
  Check(*tagger);
  const auto runs = fake_.Journal();
  ASSERT_EQ(runs.size(), 3u);
  const auto args = mt::testing::FakeClaude::Args(runs[2]);
  EXPECT_EQ(args.back(), "agent-claude-cli");
  // The third run's prompt argument holds the transcript line of the inspect call.
  EXPECT_NE(args.at(1).find("CALL inspect {\"id\":3}\nRESULT: ok\n"), std::string::npos);
}

}  // namespace
}  // namespace mt::ai
