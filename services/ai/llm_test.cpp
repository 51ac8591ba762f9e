/*
 * Tests the provider transport. callLLMBudget and callLLM send one prompt to the Anthropic, OpenAI
 * or Gemini adapter, and each adapter posts to the base URL named in Endpoints. Here all three
 * point at a FakeProviderServer, which replays scripted replies and records every request it
 * receives. The Transport fixture owns that server for one test: Push queues replies, SetDefault
 * answers once the queue is empty, and Requests shows what was sent. The tests cover request shape
 * and headers, how each reply shape becomes text or an error, how error bodies are quoted,
 * deadlines and cancellation, and keeping the key out of every error message.
 */
#include "services/ai/llm.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/context.h"
#include "services/ai/http_json.h"
#include "testing/fake_provider_server.h"

namespace mt::ai {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using mt::testing::FakeProviderServer;
using mt::testing::ScriptedReply;

// The key holds a distinctive marker word, so TheKeyIsInNoErrorText can search messages for the
// whole key and for that word alone.
constexpr const char* kKey = "sk-test-SECRET-0123456789";

class Transport : public ::testing::Test {
 protected:
  // All three providers share one fake server, so a test picks the adapter only through the
  // provider string it passes.
  Endpoints Fake() const {
    Endpoints e;
    e.anthropic = e.openai = e.gemini = server_.BaseURL();
    return e;
  }
  // The fixed prompt holds quotes and angle brackets, so the body checks also prove that each
  // adapter sends the prompt as an escaped JSON string.
  Result<std::string> Call(std::string_view provider, const Budget& budget = classifyBudget,
                           const Context& ctx = Background()) {
    return callLLMBudget(ctx, provider, "model-x", kKey, "Tag \"this\" <now>", budget, Fake());
  }
  // Parses the body of the single expected request. On an empty log it returns null json, so a
  // failed count does not also throw inside json::parse.
  json OnlyBody() const {
    auto reqs = server_.Requests();
    EXPECT_EQ(reqs.size(), 1u);
    return reqs.empty() ? json() : json::parse(reqs.back().body);
  }

  FakeProviderServer server_;
};

// The answer comes back untrimmed, leading space and trailing newline included. The default
// classifyBudget produces a max_tokens of 600 in the body.
TEST_F(Transport, AnthropicRequestAndReply) {
  server_.Push({.body = R"({"id": "m1", "content": [{"type": "text", "text": " the answer \n"}]})"});
  EXPECT_EQ(Call("anthropic"), " the answer \n");
  const auto req = server_.Requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/v1/messages");
  EXPECT_EQ(req.Header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(req.Header("x-api-key"), kKey);
  EXPECT_EQ(req.Header("content-type"), "application/json");
  EXPECT_EQ(json::parse(req.body),
            json::parse(R"({"model": "model-x", "max_tokens": 600,
                            "messages": [{"role": "user", "content": "Tag \"this\" <now>"}]})"));
}

// agentBudget raises max_tokens to 3000. A direct callAnthropic with a token limit of 0 still
// sends 600, so zero falls back to that value. An empty text part is a valid empty answer here,
// unlike the empty content array in RepliesWithoutAnAnswer.
TEST_F(Transport, AnthropicTokenLimitFollowsTheBudget) {
  server_.SetDefault({.body = R"({"content": [{"text": ""}]})"});
  EXPECT_EQ(Call("anthropic", agentBudget), "");
  EXPECT_EQ(json::parse(server_.Requests().at(0).body)["max_tokens"], 3000);
  EXPECT_EQ(callAnthropic(Background(), server_.BaseURL(), "m", kKey, "p", 0, 5s), "");
  EXPECT_EQ(json::parse(server_.Requests().at(1).body)["max_tokens"], 600);
}

// OpenAI takes the key as a Bearer authorization header, and its body carries no token limit. The
// message content is returned as a raw string, here JSON text that stays undecoded.
TEST_F(Transport, OpenAIRequestAndReply) {
  server_.Push({.body = R"({"choices": [{"index": 0, "message": {"role": "assistant",
                            "content": "{\"mood\": [\"dark\"]}"}}]})"});
  EXPECT_EQ(Call("openai"), R"({"mood": ["dark"]})");
  const auto req = server_.Requests().at(0);
  EXPECT_EQ(req.path, "/v1/chat/completions");
  EXPECT_EQ(req.Header("authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(json::parse(req.body),
            json::parse(R"({"model": "model-x",
                            "messages": [{"role": "user", "content": "Tag \"this\" <now>"}]})"));
}

// Only the first part's text is returned ("hi", not "hix"). The key travels in a header and the
// query string is empty, so the URL never contains it.
TEST_F(Transport, GeminiRequestAndReplyKeepTheKeyOutOfTheAddress) {
  server_.Push({.body = R"({"candidates": [{"content": {"parts": [{"text": "hi"}, {"text": "x"}]}}]})"});
  EXPECT_EQ(Call("gemini"), "hi");
  const auto req = server_.Requests().at(0);
  EXPECT_EQ(req.path, "/v1beta/models/model-x:generateContent");
  EXPECT_EQ(req.query, "");
  EXPECT_EQ(req.Header("x-goog-api-key"), kKey);
  EXPECT_EQ(json::parse(req.body),
            json::parse(R"({"contents": [{"parts": [{"text": "Tag \"this\" <now>"}]}]})"));
}

// Each body decodes but holds no answer, and each provider reports it with the fixed "empty
// <provider> response" text. A null choices field counts like an empty array, and a candidate
// without content, such as one that finished for safety, counts as empty.
TEST_F(Transport, RepliesWithoutAnAnswer) {
  struct Case {
    const char* provider;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"anthropic", R"({"content": []})", "empty anthropic response"},
      {"anthropic", R"({"type": "message"})", "empty anthropic response"},
      {"openai", R"({"choices": []})", "empty openai response"},
      {"openai", R"({"choices": null})", "empty openai response"},
      {"gemini", R"({"candidates": []})", "empty gemini response"},
      {"gemini", R"({"candidates": [{"content": {"parts": []}}]})", "empty gemini response"},
      {"gemini", R"({"candidates": [{"finishReason": "SAFETY"}]})", "empty gemini response"},
  };
  for (const Case& c : cases) {
    server_.Push({.body = c.body});
    auto got = Call(c.provider);
    ASSERT_FALSE(got.has_value()) << c.provider << " " << c.body;
    EXPECT_EQ(got.error().Message(), c.want) << c.body;
  }
}

// These bodies are not JSON, or have a field of the wrong type. The error must be non-empty and
// must not contain "empty", which keeps decode failures apart from empty answers.
TEST_F(Transport, RepliesThatDoNotDecode) {
  struct Case {
    const char* provider;
    const char* body;
  };
  const Case cases[] = {
      {"anthropic", "<html>Bad gateway</html>"},
      {"anthropic", R"({"content": "text"})"},
      {"openai", R"({"choices": [{"message": {"content": 42}}]})"},
      {"gemini", R"([1, 2])"},
      {"gemini", ""},
  };
  for (const Case& c : cases) {
    server_.Push({.body = c.body});
    auto got = Call(c.provider);
    ASSERT_FALSE(got.has_value()) << c.body;
    EXPECT_FALSE(got.error().Message().empty());
    EXPECT_EQ(got.error().Message().find("empty"), std::string::npos) << got.error().Message();
  }
}

// A status of 300 or more becomes "<code> <reason>: " followed by at most 200 bytes of the body.
// The 5 KiB alphabet body shows the cut landing at exactly byte 200.
TEST_F(Transport, StatusOf300OrMoreQuotesTheFirst200Bytes) {
  std::string body(5 * 1024, 'x');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  server_.Push({.status = 429, .body = body});
  auto got = Call("openai");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "429 Too Many Requests: " + body.substr(0, 200));

  // A redirect is not followed; a cut never splits a character.
  std::string wide(198, 'a');
  wide += "\xc3\xa9\xc3\xa9";  // é é straddle byte 200
  // The body is 202 bytes: 198 'a' plus two 2-byte characters. The first of those characters ends
  // exactly at byte 200, so substr(0, 200) keeps it whole.
  server_.Push({.status = 302, .body = wide});
  got = Call("anthropic");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "302 Found: " + wide.substr(0, 200));
  // Here 199 'b' plus one 2-byte character puts byte 200 inside that character, so the quote falls
  // back to the 199 'b's alone.
  server_.Push({.status = 500, .body = std::string(199, 'b') + "\xc3\xa9"});
  got = Call("gemini");
  EXPECT_EQ(got.error().Message(), "500 Internal Server Error: " + std::string(199, 'b'));
  // Three calls made three requests: no error status led to a retry or a second request.
  EXPECT_EQ(server_.Requests().size(), 3u);
}

// A hanging reply never answers, so only the budget's time limit can end the call. The 5s bound
// shows it returned long before any long wait, and the error keeps kDeadlineExceeded as its
// identity.
TEST_F(Transport, TimeLimitAndCancelEndTheExchange) {
  server_.SetDefault({.hang = true});
  const Budget quick{600, 300ms, 1s};
  auto start = std::chrono::steady_clock::now();
  auto got = Call("anthropic", quick);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(kDeadlineExceeded)) << got.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // Another thread cancels the context 200ms into a hanging exchange. The call must fail with
  // kCanceled, not a deadline error, so cancellation ends a request that is in flight. The jthread
  // joins when the test ends.
  auto [ctx, cancel] = WithCancel(Background());
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  start = std::chrono::steady_clock::now();
  got = Call("openai", classifyBudget, ctx);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(kCanceled)) << got.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Every provider gets four replies: an error body that echoes the key, a non-JSON 200 that
// contains it, a field of the wrong type, and a 403 where the key starts at byte 190, so the
// 200-byte quote would take in a leading piece of it.
TEST_F(Transport, TheKeyIsInNoErrorText) {
  const std::string echo = std::string(R"({"error": "invalid key )") + kKey + "\"}";
  const ScriptedReply replies[] = {
      {.status = 401, .body = echo},
      {.status = 200, .body = "not json " + std::string(kKey)},
      {.status = 200, .body = R"({"content": [{"text": 1}]})"},
      {.status = 403, .body = std::string(190, 'k') + kKey},
  };
  for (const char* provider : {"anthropic", "openai", "gemini"}) {
    for (const ScriptedReply& r : replies) {
      server_.Push(r);
      auto got = Call(provider);
      if (got) continue;  // a shape another provider accepts
      EXPECT_EQ(got.error().Message().find(kKey), std::string::npos) << got.error().Message();
      EXPECT_EQ(got.error().Message().find("SECRET"), std::string::npos) << got.error().Message();
    }
  }
  // The queue is empty by now, so the default {} reply answers. The message shows that masking
  // leaves text without the key unchanged.
  const auto masked = Call("openai");  // default reply {} -> empty
  EXPECT_EQ(masked.error().Message(), "empty openai response");
  // A refused connection names the address, which holds no key.
  Endpoints closed;
  // Loopback port 1 normally refuses connections, so the error comes from connecting rather than
  // from any reply.
  closed.gemini = "http://127.0.0.1:1";
  auto refused = callLLMBudget(Background(), "gemini", "m", kKey, "p", classifyBudget, closed);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message().find(kKey), std::string::npos);
}

// Provider names match exactly and case-sensitively. An empty name, a foreign name and a
// capitalised name all fail with the name quoted, and the empty request log shows that dispatch
// fails before any network call.
TEST(TransportDispatch, UnknownProvidersSendNothing) {
  FakeProviderServer server;
  Endpoints e;
  e.anthropic = e.openai = e.gemini = server.BaseURL();
  for (const char* id : {"", "youtube", "Anthropic"}) {
    auto got = callLLM(Background(), id, "m", kKey, "p", e);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), std::string("unknown provider \"") + id + "\"");
  }
  EXPECT_TRUE(server.Requests().empty());
}

// The wrapped message reads "outer: cause". Masking replaces the key with "[redacted]" and keeps
// the wrapped cause, so Is(kCanceled) still matches afterwards.
TEST(MaskSecret, KeepsTheIdentity) {
  Error e = Wrap(std::string("Post \"http://h/?k=") + kKey + "\"", Error(kCanceled));
  Error masked = MaskSecret(e, kKey);
  EXPECT_EQ(masked.Message(), "Post \"http://h/?k=[redacted]\": context canceled");
  EXPECT_TRUE(masked.Is(kCanceled));
}

}  // namespace
}  // namespace mt::ai
