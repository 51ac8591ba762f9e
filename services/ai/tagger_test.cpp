/*
 * Tests how the Tagger chooses a transport and what Tag and Complete return on each path. A
 * transport is either the local claude-cli assistant or one of three web providers, chosen from
 * the active provider, the stored keys and a sign-in check. Each tagger is built by the fixture,
 * which points every web endpoint at one fake provider server and the assistant binary at a fake
 * whose journal records its runs. The counting sign-in check shows whether a probe is shared and
 * cached per tagger. Later tests check the process-wide assistant gate, context deadlines, and the
 * keyword tags Tag falls back to when no model answers.
 */
#include "services/ai/tagger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/sync.h"
#include "services/ai/tag_prompt.h"
#include "services/claude/path.h"
#include "testing/fake_claude_fixture.h"
#include "testing/fake_provider_server.h"
#include "testing/scoped_env.h"
#include "services/ai/tagger_fixture.h"

namespace mt::ai {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using testfix::FakeKeys;

// A sign-in check that answers `signed_in` after `delay` and counts its
// runs.
struct CountingSignIn {
  // The value every probe returns; atomic because probes run on caller threads while the test body
  // changes it.
  std::atomic<bool> signed_in{true};
  // Incremented once per probe, so tests can check that concurrent or repeated callers reuse one
  // result.
  std::atomic<int> runs{0};
  // Slept inside each probe, so callers that arrive during that time overlap a probe that is still
  // running.
  std::chrono::milliseconds delay{0};

  // The returned check captures this, so sign_in_ must outlive every tagger built from it; in
  // these tests taggers are locals and are destroyed first.
  SignInCheck Check() {
    return [this](const Context&, const std::string& path) {
      // The tagger must hand over a non-empty binary path; when no assistant is found, the check
      // is expected not to run at all.
      EXPECT_FALSE(path.empty());
      ++runs;
      // Sleeping before the read keeps the probe busy for the whole delay, which is what lets ten
      // callers meet one running probe.
      std::this_thread::sleep_for(delay);
      return signed_in.load();
    };
  }
};

class TaggerTest : public ::testing::Test {
 protected:
  // Resetting the claude module before and after each test keeps one test's results from carrying
  // into the next.
  TaggerTest() { claude::ResetForTest(); }
  ~TaggerTest() override { claude::ResetForTest(); }

  // Each call gives a new tagger with its own sign-in cache, over the fixture's current keys, with
  // all three web providers routed to the fake server.
  std::unique_ptr<Tagger> Make() {
    auto t = NewTagger(keys_, sign_in_.Check());
    Endpoints e;
    e.anthropic = e.openai = e.gemini = server_.BaseURL();
    t->SetEndpoints(e);
    return t;
  }

  mt::testing::FakeClaude fake_;
  // Every test finds the fake assistant through this variable unless it overrides it, as the
  // not-installed test does.
  mt::testing::ScopedEnv binary_{"CLAUDE_CLI_BINARY", MT_FAKE_CLAUDE};
  // A fixed home folder; the keyword-tag test expects the words of this folder to yield no tags.
  mt::testing::ScopedEnv home_{"HOME", "/home/richard"};
  // Answers each web call with the next reply queued by Push and records every request for later
  // checks.
  mt::testing::FakeProviderServer server_;
  FakeKeys keys_;
  CountingSignIn sign_in_;
};

// With no provider active there is no transport, even with all keys. With claude-cli active, only
// a signed-in assistant counts. With anthropic active, a signed-in assistant wins over the key,
// and otherwise the key is used. OpenAI and Gemini need their own key and ignore sign-in. The
// model is the purpose prefix ("tag-" or "agent-") joined to the provider name.
TEST_F(TaggerTest, TransportChoice) {
  struct Case {
    const char* what;
    std::string active;
    std::map<std::string, std::string, std::less<>> keys;
    bool signed_in;
    Purpose purpose;
    // nullopt means resolution must find no transport; the key field is empty for the assistant.
    std::optional<Transport> want;
  };
  const std::map<std::string, std::string, std::less<>> all = {
      {"anthropic", "ak"}, {"openai", "ok"}, {"gemini", "gk"}};
  // Example: "anthropic with the assistant signed out" has keys present and signed_in false, so it
  // expects {anthropic, tag-anthropic, ak}.
  const Case cases[] = {
      {"nothing active", "", all, true, Purpose::kTagging, std::nullopt},
      {"assistant signed in", "claude-cli", {}, true, Purpose::kTagging,
       Transport{"claude-cli", "tag-claude-cli", ""}},
      {"assistant agent model", "claude-cli", {}, true, Purpose::kAgent,
       Transport{"claude-cli", "agent-claude-cli", ""}},
      {"assistant signed out", "claude-cli", all, false, Purpose::kTagging, std::nullopt},
      {"anthropic goes to a signed-in assistant", "anthropic", all, true, Purpose::kTagging,
       Transport{"claude-cli", "tag-claude-cli", ""}},
      {"anthropic with the assistant signed out", "anthropic", all, false, Purpose::kTagging,
       Transport{"anthropic", "tag-anthropic", "ak"}},
      {"anthropic without key or assistant", "anthropic", {}, false, Purpose::kTagging,
       std::nullopt},
      {"openai with its key", "openai", all, true, Purpose::kTagging,
       Transport{"openai", "tag-openai", "ok"}},
      {"openai agent model", "openai", all, true, Purpose::kAgent,
       Transport{"openai", "agent-openai", "ok"}},
      {"openai without key", "openai", {{"anthropic", "ak"}}, true, Purpose::kTagging,
       std::nullopt},
      {"gemini with its key", "gemini", all, false, Purpose::kTagging,
       Transport{"gemini", "tag-gemini", "gk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys_.active = c.active;
    keys_.keys = c.keys;
    sign_in_.signed_in = c.signed_in;
    auto tagger = Make();  // a fresh sign-in cache
    auto got = tagger->resolveTransportFor(Background(), c.purpose);
    // ASSERT rather than EXPECT, because the block below reads c.want only when both values are
    // present.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->provider, c.want->provider);
      EXPECT_EQ(got->model, c.want->model);
      EXPECT_EQ(got->key, c.want->key);
    }
    // HasProvider must agree with whether tagging resolution found a transport.
    EXPECT_EQ(tagger->HasProvider(), c.want.has_value());
  }
}

// With the binary path, PATH and HOME all pointing where no assistant exists, the assistant counts
// as absent without any probe, and the anthropic key is used.
TEST_F(TaggerTest, AnAssistantThatIsNotInstalledIsNotSignedIn) {
  mt::testing::ScopedEnv missing("CLAUDE_CLI_BINARY", "/nonexistent/claude");
  mt::testing::ScopedEnv path("PATH", "/nonexistent");
  mt::testing::ScopedEnv home("HOME", fake_.Dir().Path());
  // A second reset is needed because the fixture's constructor ran before these variables were
  // overridden.
  claude::ResetForTest();
  keys_.active = "anthropic";
  keys_.keys = {{"anthropic", "ak"}};
  auto got = Make()->resolveTransport(Background());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->provider, "anthropic");
  EXPECT_EQ(sign_in_.runs, 0);
}

// Complete fails with kNoProvider and a fixed message, while Tag still succeeds with keyword tags
// at confidence 0.5 and source "auto".
TEST_F(TaggerTest, WithoutAProviderCompleteFailsAndTagGivesKeywords) {
  keys_.active = "claude-cli";
  sign_in_.signed_in = false;
  auto tagger = Make();
  auto answer = tagger->Complete(Background(), "hi");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().Is(kNoProvider));
  EXPECT_EQ(answer.error().Message(), "no LLM provider configured");

  SampleMeta s;
  s.Name = "Clap 01.wav";
  s.Folder = "/home/richard/Samples/Drums";
  // Set so that the expected tags include the "bright" character tag next to the words of the name
  // and folder.
  s.Brightness = 5000;
  auto out = tagger->Tag(Background(), s);
  EXPECT_FALSE(out.error.has_value());
  // Sorted by name because only the set of keyword tags is checked, not their order.
  std::sort(out.tags.begin(), out.tags.end(),
            [](const TagResult& a, const TagResult& b) { return a.Name < b.Name; });
  // The home folder's "richard" (hard -> aggressive) is not matched.
  EXPECT_EQ(out.tags, (std::vector<TagResult>{{"bright", "character", 0.5, "auto"},
                                              {"clap", "category", 0.5, "auto"},
                                              {"drum", "category", 0.5, "auto"},
                                              {"one-shot", "type", 0.5, "auto"}}));
  // With no provider, no assistant process is started.
  EXPECT_TRUE(fake_.Journal().empty());
}

// Ten callers that arrive during one 200 ms probe must share it. Its false result is then reused
// by later calls on the same tagger, while a new tagger probes again.
TEST_F(TaggerTest, SignInProbeIsSharedAndCachedForThreeSeconds) {
  keys_.active = "claude-cli";
  sign_in_.signed_in = false;
  sign_in_.delay = 200ms;
  auto tagger = Make();
  std::atomic<int> usable{0};
  {
    // The jthreads join at the end of this block, so every call has finished before the counts are
    // checked.
    std::vector<std::jthread> callers;
    // Adding the bool counts the callers that saw a usable provider.
    for (int i = 0; i < 10; ++i) callers.emplace_back([&] { usable += tagger->HasProvider(); });
  }
  EXPECT_EQ(sign_in_.runs, 1);
  EXPECT_EQ(usable, 0);
  // A false result is cached too; the next callers start no probe.
  sign_in_.signed_in = true;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(tagger->HasProvider());
  EXPECT_EQ(sign_in_.runs, 1);
  // Other taggers keep caches of their own.
  EXPECT_TRUE(Make()->HasProvider());
  EXPECT_EQ(sign_in_.runs, 2);
}

// The model reply of the tag tests, in every provider's envelope.
const char* kModelTags = R"({"genre": ["Kick", "hh"], "descriptive": ["wonky"], "type": ["loop"]})";

// The name holds "kick" and "loop" and IsLoop is set, so the keyword fallback for this sample is
// kick/category and loop/type.
SampleMeta LoopKick() {
  SampleMeta s;
  s.Name = "loop_kick.wav";
  s.Folder = "/home/richard/";
  s.IsLoop = true;
  return s;
}

// Model terms first (by the reply object's key order), then the keyword tags
// that the model did not choose.
const std::vector<TagResult> kWantTags = {
    {"wonky", "descriptive", 0.9, "ai"},
    {"kick", "category", 0.9, "ai"},
    {"hihat", "category", 0.9, "ai"},
    {"loop", "type", 0.9, "ai"},
};

// Each web provider gets the model reply in its own response envelope. Tag must unwrap it to
// kWantTags, call that provider's path (Gemini's path carries the model name) and send a body that
// contains the prompt.
TEST_F(TaggerTest, TagsThroughEachWebProvider) {
  struct Case {
    const char* provider;
    json reply;
    const char* path;
  };
  const Case cases[] = {
      {"anthropic", {{"content", {{{"text", kModelTags}}}}}, "/v1/messages"},
      {"openai", {{"choices", {{{"message", {{"content", kModelTags}}}}}}},
       "/v1/chat/completions"},
      {"gemini", {{"candidates", {{{"content", {{"parts", {{{"text", kModelTags}}}}}}}}}},
       "/v1beta/models/tag-gemini:generateContent"},
  };
  // With the assistant signed out, anthropic goes to the web endpoint as well.
  sign_in_.signed_in = false;
  keys_.keys = {{"anthropic", "ak"}, {"openai", "ok"}, {"gemini", "gk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    keys_.active = c.provider;
    // One reply is queued per case, so Requests().back() is this case's call.
    server_.Push({.body = c.reply.dump()});
    auto out = Make()->Tag(Background(), LoopKick());
    EXPECT_FALSE(out.error.has_value()) << out.error->Message();
    EXPECT_EQ(out.tags, kWantTags);
    const auto req = server_.Requests().back();
    EXPECT_EQ(req.path, c.path);
    // The body is parsed and dumped again and then searched for the prompt as a JSON string, so
    // the check does not depend on the body's formatting.
    EXPECT_NE(json::parse(req.body).dump().find(json(buildPrompt(LoopKick())).dump()),
              std::string::npos);
  }
}

// anthropic is active and the default check reports signed in, so the assistant answers. Argument
// 1 must be the prompt, the last two must select the tag model, and the fake server must see no
// request.
TEST_F(TaggerTest, TagsThroughTheAssistant) {
  keys_.active = "anthropic";  // signed in: the assistant answers
  keys_.keys = {{"anthropic", "ak"}};
  // The assistant's stdout is a JSON object whose result field holds the model text.
  fake_.Script(json{{"completion", {{"stdout", json{{"result", kModelTags}}.dump()}}}});
  auto out = Make()->Tag(Background(), LoopKick());
  EXPECT_FALSE(out.error.has_value()) << out.error->Message();
  EXPECT_EQ(out.tags, kWantTags);
  const auto runs = fake_.Journal();
  ASSERT_EQ(runs.size(), 1u);
  const auto args = mt::testing::FakeClaude::Args(runs[0]);
  EXPECT_EQ(args.at(1), buildPrompt(LoopKick()));
  EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()),
            (std::vector<std::string>{"--model", "tag-claude-cli"}));
  EXPECT_TRUE(server_.Requests().empty());
}

// A 401 from OpenAI gives an error that carries the status and body with the key replaced by
// "[redacted]", and the keyword tags are still returned.
TEST_F(TaggerTest, AFailedCallGivesKeywordTagsAndTheError) {
  keys_.active = "openai";
  keys_.keys = {{"openai", "sk-live-key"}};
  server_.Push({.status = 401, .body = R"({"error": "bad key sk-live-key"})"});
  auto out = Make()->Tag(Background(), LoopKick());
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(out.error->Message(), R"(401 Unauthorized: {"error": "bad key [redacted]"})");
  EXPECT_EQ(out.tags, (std::vector<TagResult>{{"kick", "category", 0.5, "auto"},
                                              {"loop", "type", 0.5, "auto"}}));
}

// A reply that holds no JSON object is not an error; only the keyword tags remain.
TEST_F(TaggerTest, AProseReplyGivesOnlyKeywordTags) {
  keys_.active = "openai";
  keys_.keys = {{"openai", "ok"}};
  server_.Push({.body = json{{"choices", {{{"message",
                                            {{"content", "This sounds like a kick, maybe."}}}}}}}
                            .dump()});
  auto out = Make()->Tag(Background(), LoopKick());
  EXPECT_FALSE(out.error.has_value());
  EXPECT_EQ(out.tags, (std::vector<TagResult>{{"kick", "category", 0.5, "auto"},
                                              {"loop", "type", 0.5, "auto"}}));
}

// The most runs of the journal that were under way at one moment.
int MaxOverlap(const std::vector<json>& runs) {
  std::vector<std::pair<long long, int>> events;
  for (const json& r : runs) {
    // Only completion runs count toward the overlap.
    if (r["kind"] != "completion") continue;
    events.emplace_back(r["start_ms"].get<long long>(), +1);
    events.emplace_back(r["end_ms"].get<long long>(), -1);
  }
  std::sort(events.begin(), events.end());  // an end sorts before a start at the same time
  int now = 0, most = 0;
  // Example: runs [0,300], [100,400] and [300,600] sort to +1,+1,-1,+1,-1,-1 at
  // 0,100,300,300,400,600; the running counts are 1,2,1,2,1,0, so the most is 2.
  for (const auto& [t, d] : events) most = std::max(most, now += d);
  return most;
}

// Ten taggers each start one 300 ms completion. All ten must succeed, no more than three may run
// at once across taggers, and at least two must overlap, so the limit does not run them one after
// another.
TEST_F(TaggerTest, TenTaggersRunAtMostThreeAssistantCompletionsAtOnce) {
  keys_.active = "claude-cli";
  fake_.Script(json{{"completion", {{"sleep_ms", 300}, {"stdout", R"({"result": "{}"})"}}}});
  std::vector<std::unique_ptr<Tagger>> taggers;
  for (int i = 0; i < 10; ++i) taggers.push_back(Make());
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> workers;
    for (auto& t : taggers) {
      // The raw pointer is captured by value; the taggers vector outlives the block in which the
      // workers join.
      workers.emplace_back([&, tagger = t.get()] {
        if (tagger->Tag(Background(), LoopKick()).error) ++failures;
      });
    }
  }
  EXPECT_EQ(failures, 0);
  const auto runs = fake_.Journal();
  EXPECT_EQ(runs.size(), 10u);
  EXPECT_LE(MaxOverlap(runs), 3);
  EXPECT_GE(MaxOverlap(runs), 2);
}

// All three permits of the shared assistant gate are held. A waiting Tag whose 150 ms deadline
// passes must give kDeadlineExceeded with the two keyword tags, completeFor must fail the same
// way, and no assistant run may start.
TEST_F(TaggerTest, AWaiterWhoseContextEndsRunsNothing) {
  keys_.active = "claude-cli";
  auto& gate = sync::AssistantGate();
  std::vector<sync::Permit> held;
  // Background never ends, so each acquire yields a permit that is held until held is cleared.
  for (int i = 0; i < 3; ++i) held.push_back(*gate.AcquirePermit(Background()));
  auto tagger = Make();
  auto [ctx, cancel] = WithTimeout(Background(), 150ms);
  auto out = tagger->Tag(ctx, LoopKick());
  cancel();
  ASSERT_TRUE(out.error.has_value());
  EXPECT_TRUE(out.error->Is(kDeadlineExceeded));
  EXPECT_EQ(out.tags.size(), 2u);
  auto plain = tagger->completeFor(WithTimeout(Background(), 50ms).ctx, Purpose::kAgent, "p");
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(plain.error().Is(kDeadlineExceeded));
  // The gate is process-wide, so the permits are returned before later tests need them.
  held.clear();
  EXPECT_TRUE(fake_.Journal().empty());
}

}  // namespace
}  // namespace mt::ai

namespace mt::ai {
namespace {

// The fake sleeps 20 s, so the 200 ms caller deadline ends each run. The error text names the
// purpose's limit: 1m0s for tagging through Complete and 3m0s for the agent purpose. Neither
// killed run shows up in the journal.
TEST_F(TaggerTest, EachPurposeCarriesItsAssistantTimeLimit) {
  keys_.active = "claude-cli";
  fake_.Script(json{{"completion", {{"sleep_ms", 20000}}}});
  auto tagger = Make();
  // The caller's deadline ends the run; the text names the purpose's limit.
  auto tagging = tagger->Complete(WithTimeout(Background(), 200ms).ctx, "p");
  ASSERT_FALSE(tagging.has_value());
  EXPECT_EQ(tagging.error().Message(), "claude CLI timed out after 1m0s");
  auto agent = tagger->completeFor(WithTimeout(Background(), 200ms).ctx, Purpose::kAgent, "p");
  ASSERT_FALSE(agent.has_value());
  EXPECT_EQ(agent.error().Message(), "claude CLI timed out after 3m0s");
  const auto runs = fake_.Journal();
  EXPECT_TRUE(runs.empty());  // both were killed before they answered
}

}  // namespace
}  // namespace mt::ai
