// The OpenAI Chat Completions API: POST /v1/chat/completions.
#include "base/json.h"
#include "services/ai/http_json.h"
#include "services/ai/llm.h"
#include "services/ai/reply_shape.h"

namespace mt::ai {

// Sends one user message and no token limit, so the timeout argument is the only budget applied.
// The key goes both into the Bearer header and to doJSON.
Result<std::string> callOpenAI(const Context& ctx, const std::string& base_url,
                               std::string_view model, std::string_view key,
                               std::string_view prompt, std::chrono::milliseconds timeout) {
  json::Writer w;
  w.BeginObject();
  w.Field("model", model);
  w.Key("messages");
  w.BeginArray();
  w.BeginObject();
  w.Field("role", "user");
  w.Field("content", prompt);
  w.EndObject();
  w.EndArray();
  w.EndObject();

  const http::Headers headers = {{"Authorization", "Bearer " + std::string(key)}};
  auto body =
      doJSON(ctx, timeout, "POST", base_url + "/v1/chat/completions", headers, w.Take(), key);
  if (!body) return Fail(body.error());

  auto doc = reply::Parse(*body, "openai");
  if (!doc) return Fail(doc.error());
  // The reply is walked step by step: parse, then choices, then the first choice as an object,
  // then message, then content. Each reply helper reports its own error with the dotted path given
  // here.
  auto choices = reply::Array(*doc, "choices", "response.choices");
  if (!choices) return Fail(choices.error());
  // A missing, null or empty choices array is the fixed "empty openai response". Only the first
  // choice is read.
  if (*choices == nullptr || (*choices)->empty()) return Fail("empty openai response");
  const nlohmann::json& first = (**choices)[0];
  if (auto ok = reply::ExpectObject(first, "response.choices"); !ok) return Fail(ok.error());
  auto message = reply::Object(first, "message", "response.choices.message");
  if (!message) return Fail(message.error());
  // When message comes back as a null pointer, the answer is an empty string, not an error.
  if (*message == nullptr) return std::string();
  // A content field that is not text fails here, as the transport tests show with a number.
  return reply::Text(**message, "content", "response.choices.message.content");
}

}  // namespace mt::ai
