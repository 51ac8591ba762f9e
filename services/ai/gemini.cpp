// The Gemini generateContent API: POST /v1beta/models/MODEL:generateContent.
// The key travels in the x-goog-api-key header, never in the address, so
// that no error text or log line that quotes the address shows it.
#include "base/json.h"
#include "services/ai/http_json.h"
#include "services/ai/llm.h"
#include "services/ai/reply_shape.h"

namespace mt::ai {

Result<std::string> callGemini(const Context& ctx, const std::string& base_url,
                               std::string_view model, std::string_view key,
                               std::string_view prompt, std::chrono::milliseconds timeout) {
  // Builds {"contents":[{"parts":[{"text":PROMPT}]}]}: one content holding one text part.
  json::Writer w;
  w.BeginObject();
  w.Key("contents");
  w.BeginArray();
  w.BeginObject();
  w.Key("parts");
  w.BeginArray();
  w.BeginObject();
  w.Field("text", prompt);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  w.EndArray();
  w.EndObject();

  const std::string url = base_url + "/v1beta/models/" + std::string(model) + ":generateContent";
  const http::Headers headers = {{"X-Goog-Api-Key", std::string(key)}};
  // The key is passed as the secret, so doJSON masks it in any error text, including a quoted
  // reply body.
  auto body = doJSON(ctx, timeout, "POST", url, headers, w.Take(), key);
  if (!body) return Fail(body.error());

  auto doc = reply::Parse(*body, "gemini");
  if (!doc) return Fail(doc.error());
  auto candidates = reply::Array(*doc, "candidates", "response.candidates");
  if (!candidates) return Fail(candidates.error());
  // A missing candidates field and an empty array both read as "empty gemini response"; a field of
  // another shape fails inside reply::Array, with the path in its message.
  if (*candidates == nullptr || (*candidates)->empty()) return Fail("empty gemini response");
  // Only the first candidate is read; any later ones are ignored.
  const nlohmann::json& first = (**candidates)[0];
  if (auto ok = reply::ExpectObject(first, "response.candidates"); !ok) return Fail(ok.error());
  auto content = reply::Object(first, "content", "response.candidates.content");
  if (!content) return Fail(content.error());
  if (*content == nullptr) return Fail("empty gemini response");
  auto parts = reply::Array(**content, "parts", "response.candidates.content.parts");
  if (!parts) return Fail(parts.error());
  if (*parts == nullptr || (*parts)->empty()) return Fail("empty gemini response");
  // Likewise only the first part is read, so text split over several parts yields just its first
  // piece.
  const nlohmann::json& part = (**parts)[0];
  if (auto ok = reply::ExpectObject(part, "response.candidates.content.parts"); !ok) {
    return Fail(ok.error());
  }
  // reply::Text's result, answer or error, is returned unchanged.
  return reply::Text(part, "text", "response.candidates.content.parts.text");
}

}  // namespace mt::ai
