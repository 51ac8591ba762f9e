// The document kept in "settings.json": the user's stored values, as typed
// or clamped by the setters. Zero or empty means automatic or default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace mt::config {

inline constexpr std::string_view kSettingsFile = "settings.json";

struct Config {
  int64_t AnalysisWorkers = 0;  // "analysisWorkers"; 0 = automatic
  std::string LibraryMode;      // "libraryMode"; "samples", "tracks", "midi"
  int64_t TagWorkers = 0;       // "tagWorkers"; 0 = automatic
  int64_t TagBatchSize = 0;     // "tagBatchSize"; 0 = 24
  std::string SpeechOutputDir;  // "speechOutputDir"; empty = the default folder

  bool operator==(const Config&) const = default;
};

// Every key, in the file's order.
void WriteValue(json::Writer& w, const Config& c);

// The file's text: indented by two blanks, no final line end.
std::string EncodeConfig(const Config& c);

// Decodes `text` over `into`. A key of the wrong type (a text for a count,
// a fraction, a count beyond 64 bits, null) leaves that field as it was and
// the others are still taken; unknown keys are ignored. Text that is not
// JSON fails and leaves `into` untouched.
Result<void> DecodeConfig(std::string_view text, Config& into);

}  // namespace mt::config
