// What the analysis runs call of the analysis engine, as replaceable
// functions: the real engine by default, fakes in tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "services/analysis/features.h"
#include "services/analysis/metadata.h"
#include "services/db/sample_metadata.h"

namespace mt::library {

struct AnalysisEngine {
  std::function<Result<analysis::Features>(const std::string& path)> Analyze = analysis::Analyze;
  std::function<Result<std::vector<float>>(const std::string& path)> Embedding = analysis::Embedding;
  std::function<Result<db::SampleMetadata>(const std::string& path)> ReadMetadata = analysis::ReadMetadata;
};

}  // namespace mt::library
