// The library samples nearest in sound to a file outside the library.
#include "base/textfmt.h"
#include "services/analysis/features.h"
#include "services/library/service.h"

namespace mt::library {

Result<std::vector<db::SimilarResult>> Service::SimilarToFile(const std::string& path, const db::SimilarOpts& opts) {
  if (path.empty()) return Fail("empty path");
  auto features = analysis::Analyze(path);
  if (!features) return Fail(Errorf("analyze %q: %w", path, features.error()));
  if (features->Embedding.empty()) return Fail(Sprintf("no embedding for %q", path));
  if (store_ == nullptr) return Fail("no library database");
  return store_->SimilarToVector(features->Embedding, opts);
}

}  // namespace mt::library
