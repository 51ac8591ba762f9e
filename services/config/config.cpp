/*
 * Converts a Config to and from the settings file's JSON. Encoding writes every field through
 * json::Writer in a fixed key order. Decoding parses with nlohmann::json and copies onto the
 * caller's Config only the keys that are present with the right type, so a partial file leaves the
 * other fields as they were.
 */
#include "services/config/config.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace mt::config {
namespace {

void TakeInt(const nlohmann::json& doc, const char* key, int64_t& field) {
  auto it = doc.find(key);
  if (it == doc.end()) return;
  // nlohmann::json stores non-negative integers as unsigned; a value above INT64_MAX, such as
  // 2^63, is skipped rather than wrapped to a negative number.
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) field = static_cast<int64_t>(v);
  } else if (it->is_number_integer()) {
    field = it->get<int64_t>();
  }
}

void TakeText(const nlohmann::json& doc, const char* key, std::string& field) {
  auto it = doc.find(key);
  if (it != doc.end() && it->is_string()) field = it->get<std::string>();
}

}  // namespace

void WriteValue(json::Writer& w, const Config& c) {
  w.BeginObject();
  w.Field("analysisWorkers", c.AnalysisWorkers);
  w.Field("libraryMode", c.LibraryMode);
  w.Field("tagWorkers", c.TagWorkers);
  w.Field("tagBatchSize", c.TagBatchSize);
  w.Field("speechOutputDir", c.SpeechOutputDir);
  w.EndObject();
}

std::string EncodeConfig(const Config& c) {
  json::Writer w(json::Layout::kIndented);
  w.Value(c);
  return w.Take();
}

Result<void> DecodeConfig(std::string_view text, Config& into) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail(std::string("decode settings: ") + e.what());
  }
  // Valid JSON that is not an object, such as an array or 5, succeeds and changes nothing.
  if (!doc.is_object()) return {};
  TakeInt(doc, "analysisWorkers", into.AnalysisWorkers);
  TakeText(doc, "libraryMode", into.LibraryMode);
  TakeInt(doc, "tagWorkers", into.TagWorkers);
  TakeInt(doc, "tagBatchSize", into.TagBatchSize);
  TakeText(doc, "speechOutputDir", into.SpeechOutputDir);
  return {};
}

}  // namespace mt::config
