// The view of the settings that the user interface shows: for each setting
// the stored value, the value in effect, the default and the maximum.
#pragma once

#include <cstdint>
#include <string>

#include "base/json.h"

namespace mt::config {

class Store;

struct Settings {
  int64_t analysisWorkers = 0;
  int64_t effectiveAnalysisWorkers = 0;
  int64_t defaultAnalysisWorkers = 0;
  int64_t maxAnalysisWorkers = 0;
  int64_t tagWorkers = 0;
  int64_t effectiveTagWorkers = 0;
  int64_t defaultTagWorkers = 0;
  int64_t maxTagWorkers = 0;
  int64_t tagBatchSize = 0;
  int64_t effectiveTagBatchSize = 0;
  int64_t defaultTagBatchSize = 0;
  int64_t maxTagBatchSize = 0;
  std::string libraryMode;
  std::string speechOutputDir;
  std::string effectiveSpeechOutputDir;
  std::string defaultSpeechOutputDir;

  bool operator==(const Settings&) const = default;
};

void WriteValue(json::Writer& w, const Settings& s);

// The view of `store` now. Each value is read on its own, so a setter
// running at the same moment may show in some fields and not in others.
Settings BuildSettings(const Store& store);

}  // namespace mt::config
