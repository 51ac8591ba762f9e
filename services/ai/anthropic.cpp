// The Anthropic Messages API: POST /v1/messages.
#include "base/json.h"
#include "services/ai/http_json.h"
#include "services/ai/llm.h"
#include "services/ai/reply_shape.h"

namespace mt::ai {

// Sends the prompt as a single user message and returns the text of the first content block of the
// reply.
Result<std::string> callAnthropic(const Context& ctx, const std::string& base_url,
                                  std::string_view model, std::string_view key,
                                  std::string_view prompt, int max_tokens,
                                  std::chrono::milliseconds timeout) {
  json::Writer w;
  w.BeginObject();
  w.Field("model", model);
  // A max_tokens of zero or less falls back to classifyBudget.max_tokens.
  w.Field("max_tokens", max_tokens > 0 ? max_tokens : classifyBudget.max_tokens);
  w.Key("messages");
  w.BeginArray();
  w.BeginObject();
  w.Field("role", "user");
  w.Field("content", prompt);
  w.EndObject();
  w.EndArray();
  w.EndObject();

  const http::Headers headers = {{"Anthropic-Version", "2023-06-01"},
                                 {"X-Api-Key", std::string(key)}};
  auto body = doJSON(ctx, timeout, "POST", base_url + "/v1/messages", headers, w.Take(), key);
  if (!body) return Fail(body.error());

  auto doc = reply::Parse(*body, "anthropic");
  if (!doc) return Fail(doc.error());
  auto content = reply::Array(*doc, "content", "response.content");
  if (!content) return Fail(content.error());
  // A null content array is rejected the same way as an empty one. Only block 0 is read, and any
  // later blocks are ignored.
  if (*content == nullptr || (*content)->empty()) return Fail("empty anthropic response");
  const nlohmann::json& first = (**content)[0];
  // The first block must be an object before its "text" field is read; otherwise the error from
  // ExpectObject is returned.
  if (auto ok = reply::ExpectObject(first, "response.content"); !ok) return Fail(ok.error());
  return reply::Text(first, "text", "response.content.text");
}

}  // namespace mt::ai
