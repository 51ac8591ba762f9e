/*
 * Tests the facets and the filter statistics on an empty library and on four samples placed on
 * band edges. It also checks that filter statistics are cached per filter.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

class FacetsTest : public testsupport::Library {
 protected:
  template <class T>
  std::string JSON(const T& v) {
    json::Writer w;
    WriteValue(w, v);
    return w.Take();
  }
};

TEST_F(FacetsTest, EmptyLibrary) {
  // With no samples the key list is null, yet the statistics still list all 8 tempo and 7 duration
  // bands.
  EXPECT_EQ(JSON(*db->GetFacets().value()), R"({"keys":null,"bpmMin":0,"bpmMax":0,"durMax":0,"hasLoop":false})");
  auto stats = db->GetFilterStats(SampleFilter{});
  EXPECT_EQ(stats->Total, 0);
  EXPECT_EQ(stats->BPM.size(), 8u);
  EXPECT_EQ(stats->Duration.size(), 7u);
  EXPECT_EQ(JSON(*stats).substr(0, 25), R"({"total":0,"keys":null,"b)");
}

TEST_F(FacetsTest, BandsAndKeys) {
  Add("a.wav", "", "analyzed_at = 1, bpm = 80, duration = 30, musical_key = 'A', is_loop = 1");
  Add("b.wav", "", "analyzed_at = 1, bpm = 0, duration = 0.5, musical_key = 'A', is_loop = 0");
  Add("c.wav", "", "analyzed_at = 1, bpm = 79.99, duration = 0.1, musical_key = ''");
  // Lower bounds are inclusive, so 80 falls in 80-100, 79.99 in <80, 0 in no tempo band and 250 in
  // 200+. A duration of 0.5 falls in 0.5-1s, and 30 and 99 fall in 30s+.
  Add("d.wav", "", "bpm = 250, duration = 99, musical_key = 'C'");

  auto facets = db->GetFacets().value();
  // The facets keep the empty key, which sorts first.
  EXPECT_EQ(facets->Keys, (std::vector<std::string>{"", "A", "C"}));
  EXPECT_EQ(facets->BPMMin, 0);
  EXPECT_EQ(facets->BPMMax, 80);
  EXPECT_EQ(facets->DurMax, 30);
  EXPECT_TRUE(facets->HasLoop);

  auto s = db->GetFilterStats(SampleFilter{});
  EXPECT_EQ(JSON(*s),
            R"({"total":4,"keys":[{"label":"A","count":2},{"label":"C","count":1}],"bpm":[{"label":"\u003c80","count":1},)"
            R"({"label":"80-100","count":1},{"label":"100-120","count":0},{"label":"120-140","count":0},)"
            R"({"label":"140-160","count":0},{"label":"160-180","count":0},{"label":"180-200","count":0},)"
            R"({"label":"200+","count":1}],"duration":[{"label":"\u003c0.5s","count":1},{"label":"0.5-1s","count":1},)"
            R"({"label":"1-2s","count":0},{"label":"2-5s","count":0},{"label":"5-10s","count":0},)"
            R"({"label":"10-30s","count":0},{"label":"30s+","count":2}],"loops":1,"oneShots":1,"analyzed":3})");

  SampleFilter f;
  f.Key = "A";
  auto a = db->GetFilterStats(f);
  EXPECT_EQ(a->Total, 2);
  EXPECT_EQ(a->Keys, (std::vector<Bucket>{{"A", 2}}));
  // Same filter, no write in between: the same cached record.
  EXPECT_EQ(db->GetFilterStats(f).get(), a.get());
  f.SortBy = "bpm";
  // SortBy is part of the cache key, so a changed sort gets a new record.
  EXPECT_NE(db->GetFilterStats(f).get(), a.get());
}

}  // namespace
}  // namespace mt::db
