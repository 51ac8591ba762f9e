// The web interface keeps its own copy of the dimension table in
// frontend/src/generated/taxonomy.json. This test holds that copy to the
// taxonomy here; run it with MT_UPDATE_GOLDEN=1 to rewrite the copy after a
// change of the taxonomy.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {
namespace {

std::string SourceDir() {
  if (const char* dir = std::getenv("MT_SOURCE_DIR"); dir != nullptr && *dir != '\0') return dir;
  return MT_AI_SOURCE_DIR;
}

// {"dimensions": [{"name", "label", "color", "kind"}, ...]} in taxonomy order.
std::string DimensionTableJSON() {
  json::Writer w(json::Layout::kIndented);
  w.BeginObject();
  w.Key("dimensions");
  w.BeginArray();
  for (const TaxonomyDimension& d : tagTaxonomy()) {
    w.BeginObject();
    w.Field("name", d.Name);
    w.Field("label", d.Label);
    w.Field("color", d.Color);
    w.Field("kind", d.Kind);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take() + "\n";
}

TEST(TaxonomyUI, CommittedCopyMatchesTheTaxonomy) {
  const std::string path = paths::Join(SourceDir(), "frontend/src/generated/taxonomy.json");
  const std::string want = DimensionTableJSON();
  if (const char* update = std::getenv("MT_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
    ASSERT_TRUE(files::MkdirAll(paths::Dir(path), 0755).has_value());
    ASSERT_TRUE(files::WriteFileAtomic(path, want, 0644).has_value());
  }
  auto got = files::ReadFile(path);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, want) << path << " is out of date: rerun with MT_UPDATE_GOLDEN=1";
}

}  // namespace
}  // namespace mt::ai
