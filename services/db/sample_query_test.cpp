/*
 * Checks sample queries against a small library that SetUp fills with five samples of varied
 * tempo, key, loop, brightness and folder values, plus tags. Filter cases run buildWhere through
 * Matching. Further tests cover long id lists, sort order with missing values, page size and
 * offset, reading one full sample, and query plans. Tests without the fixture check the exact SQL
 * text, the JSON round trip, cache-key distinctness and the conversion from a selection spec.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/json.h"
#include "services/ai/selection_planner.h"
#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

using testsupport::FullScanOfSamples;
using V = std::vector<std::string>;

class SampleQuery : public testsupport::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    slab = Add("Slab.wav", "Drums", "bpm = 120, musical_key = 'A', scale = 'minor', is_loop = 1, duration = 2, brightness = 1000");
    kick = Add("KICK_01.wav", "Packs/Drums/Kicks", "musical_key = 'C', scale = 'major', is_loop = 0, favorite = 1, duration = 0.5");
    snare = Add("snare 50%.wav", "Snares", "bpm = 90, musical_key = 'C', scale = 'minor'");
    say = Add("say \"hi\".wav", "", "bpm = 140, musical_key = 'D'");
    cafe = Add("Café.wav", "Synths/Pads", "brightness = 3000, is_loop = 1");
    // Two tags share the name "dark" in different groups. Kick carries both, which the tests use
    // to show that name-based filters count that name once while the tag list shows it twice.
    dark_a = db->UpsertTag("dark", "character", "").value();
    dark_b = db->UpsertTag("dark", "descriptive", "").value();
    kick_tag = db->UpsertTag("kick", "category", "").value();
    ASSERT_TRUE(db->TagSample(kick, kick_tag, 1, ""));
    ASSERT_TRUE(db->TagSample(kick, dark_a, 1, ""));
    ASSERT_TRUE(db->TagSample(kick, dark_b, 1, ""));
    ASSERT_TRUE(db->TagSample(slab, dark_a, 1, ""));
  }
  int64_t slab = 0, kick = 0, snare = 0, say = 0, cafe = 0;
  int64_t dark_a = 0, dark_b = 0, kick_tag = 0;
};

TEST_F(SampleQuery, FilterCases) {
  // The expected lists follow the default name sort, which compares bytes: capital letters come
  // before lowercase, so "KICK_01.wav" precedes "Slab.wav" and "Slab.wav" precedes "say".
  const V all = {"Café.wav", "KICK_01.wav", "Slab.wav", "say \"hi\".wav", "snare 50%.wav"};
  struct Case {
    const char* what;
    SampleFilter f;
    V want;
  };
  auto F = [](auto set) {
    SampleFilter f;
    set(f);
    return f;
  };
  // "AND OR" finds nothing because quotePhrase turns it into a literal phrase, not operators. "ds"
  // finds Café through its folder Synths/Pads, since LIKE also searches rel_path.
  const std::vector<Case> cases = {
      {"nothing set", {}, all},
      {"two letters go through LIKE", F([](auto& f) { f.Search = "ab"; }), {"Slab.wav"}},
      {"LIKE wildcards act as such", F([](auto& f) { f.Search = "%"; }), all},
      {"blanks only match everything", F([](auto& f) { f.Search = "   "; }), all},
      {"trimmed, full text, any case", F([](auto& f) { f.Search = "  kick "; }), {"KICK_01.wav"}},
      {"LIKE also sees the folder path", F([](auto& f) { f.Search = "ds"; }), {"Café.wav"}},
      {"two code points in three bytes", F([](auto& f) { f.Search = "fé"; }), {"Café.wav"}},
      {"three code points go to full text", F([](auto& f) { f.Search = "afé"; }), {"Café.wav"}},
      {"quotes inside the phrase", F([](auto& f) { f.Search = "\"hi\""; }), {"say \"hi\".wav"}},
      {"a lone quote", F([](auto& f) { f.Search = "y \""; }), {"say \"hi\".wav"}},
      {"full-text operators are plain text", F([](auto& f) { f.Search = "AND OR"; }), {}},
      {"folder path through full text", F([](auto& f) { f.Search = "kicks"; }), {"KICK_01.wav"}},
      {"folder", F([](auto& f) { f.FolderID = 999; }), {}},
      {"key", F([](auto& f) { f.Key = "C"; }), {"KICK_01.wav", "snare 50%.wav"}},
      {"key and scale", F([](auto& f) { f.Key = "C"; f.Scale = "minor"; }), {"snare 50%.wav"}},
      {"key-scale pairs, empty key skipped",
       F([](auto& f) { f.KeyScales = {{"A", "minor"}, {"", "major"}, {"D", ""}}; }), {"Slab.wav", "say \"hi\".wav"}},
      {"only empty-key pairs set nothing", F([](auto& f) { f.KeyScales = {{"", "minor"}}; }), all},
      {"pairs and key combine with AND", F([](auto& f) { f.Key = "C"; f.KeyScales = {{"A", ""}}; }), {}},
      {"bpm 0 bounds set nothing", F([](auto& f) { f.BPMMin = 0; f.BPMMax = 0; }), all},
      {"bpm min drops NULL tempo", F([](auto& f) { f.BPMMin = 120; }), {"Slab.wav", "say \"hi\".wav"}},
      {"bpm range", F([](auto& f) { f.BPMMin = 95; f.BPMMax = 130; }), {"Slab.wav"}},
      {"duration max", F([](auto& f) { f.DurationMax = 1; }), {"KICK_01.wav"}},
      {"brightness min", F([](auto& f) { f.BrightnessMin = 2000; }), {"Café.wav"}},
      {"loops", F([](auto& f) { f.LoopOnly = true; }), {"Café.wav", "Slab.wav"}},
      {"one-shots leave NULL out", F([](auto& f) { f.OneShotOnly = true; }), {"KICK_01.wav"}},
      {"loops and one-shots", F([](auto& f) { f.LoopOnly = f.OneShotOnly = true; }), {}},
      {"favourites", F([](auto& f) { f.FavoritesOnly = true; }), {"KICK_01.wav"}},
      {"one tag in any group", F([](auto& f) { f.Tag = "dark"; }), {"KICK_01.wav", "Slab.wav"}},
      {"tags all", F([](auto& f) { f.Tags = {"kick", "dark"}; f.TagMode = "all"; }), {"KICK_01.wav"}},
      {"tags, unknown mode is all", F([](auto& f) { f.Tags = {"kick", "dark"}; f.TagMode = "x"; }), {"KICK_01.wav"}},
      {"dark in two groups counts once", F([](auto& f) { f.Tags = {"dark"}; }), {"KICK_01.wav", "Slab.wav"}},
      {"tags any", F([](auto& f) { f.Tags = {"kick", "nope"}; f.TagMode = "any"; }), {"KICK_01.wav"}},
      {"segment at any depth", F([](auto& f) { f.PathSegments = {"Drums"}; }), {"KICK_01.wav", "Slab.wav"}},
      {"segments all", F([](auto& f) { f.PathSegments = {"Packs", "Kicks"}; }), {"KICK_01.wav"}},
      {"segments any", F([](auto& f) { f.PathSegments = {"Snares", "Pads"}; f.PathMode = "any"; }),
       {"Café.wav", "snare 50%.wav"}},
      {"subpaths are no segments", F([](auto& f) { f.PathSegments = {"Packs/Drums"}; }), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Matching(c.f), c.want) << c.what;

  // The unknown id 12345 simply matches no row and does not cause an error.
  SampleFilter ids;
  ids.IDs = {snare, cafe, 12345};
  EXPECT_EQ(Matching(ids), (V{"Café.wav", "snare 50%.wav"}));
}

// 40000 ids, far above kInlineIDs, force the single JSON-array path. Every seventh id is kick, and
// the duplicates still give one row. Adding a tag condition checks that binding positions stay
// right after the array value.
TEST_F(SampleQuery, LongIDListsPassTheVariableLimit) {
  SampleFilter f;
  for (int64_t i = 0; i < 40000; ++i) f.IDs.push_back(i % 7 == 0 ? kick : 100000 + i);
  f.Tags = {"dark"};
  EXPECT_EQ(Matching(f), (V{"KICK_01.wav"}));
  auto ids = db->ListSampleIDs(f);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<int64_t>{kick}));
}

// Ties and NULLs fall back to id order. Kick was added before Café, so ascending bpm ends with
// KICK then Café, and descending bpm ends with Café then KICK, with NULLs last in both.
TEST_F(SampleQuery, SortsPutMissingValuesLast) {
  auto order = [&](const char* by, const char* dir) {
    SampleFilter f;
    f.SortBy = by;
    f.SortDir = dir;
    return Names(db->ListSamples(f).value());
  };
  const V by_name = {"Café.wav", "KICK_01.wav", "Slab.wav", "say \"hi\".wav", "snare 50%.wav"};
  EXPECT_EQ(order("", ""), by_name);
  // An unknown sort key falls back to name, and the exact text "desc" reverses it. "DESC" on the
  // next line is not recognised, so that list stays ascending.
  EXPECT_EQ(order("nonsense", "desc"), V(by_name.rbegin(), by_name.rend()));
  EXPECT_EQ(order("name", "DESC"), by_name);
  EXPECT_EQ(order("bpm", "asc"), (V{"snare 50%.wav", "Slab.wav", "say \"hi\".wav", "KICK_01.wav", "Café.wav"}));
  EXPECT_EQ(order("bpm", "desc"), (V{"say \"hi\".wav", "Slab.wav", "snare 50%.wav", "Café.wav", "KICK_01.wav"}));
  EXPECT_EQ(order("key", "asc"), order("musical_key", "asc"));
  EXPECT_EQ(order("key", "asc"), (V{"Slab.wav", "KICK_01.wav", "snare 50%.wav", "say \"hi\".wav", "Café.wav"}));
  EXPECT_EQ(order("duration", "asc").front(), "KICK_01.wav");
}

// The 5100 added rows are named x00001 to x05100, which sort after the five fixture names. Limits
// 0, -1 and 5001 all fall back to 500. A negative offset reads like offset 0, and an offset past
// the end gives an empty page rather than an error.
TEST_F(SampleQuery, PageSizeAndOffset) {
  Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5100) "
       "INSERT INTO samples(path, folder_id, name, ext, size, mtime) "
       "SELECT '/lib/x' || i, " + std::to_string(folder) + ", 'x' || printf('%05d', i), '.wav', 1, 1 FROM n");
  for (auto [limit, want] : std::vector<std::pair<int, size_t>>{{0, 500}, {-1, 500}, {5001, 500}, {5000, 5000}, {7, 7}}) {
    SampleFilter f;
    f.Limit = limit;
    EXPECT_EQ(db->ListSamples(f).value().size(), want) << limit;
  }
  SampleFilter f;
  f.Limit = 2;
  f.Offset = 3;
  EXPECT_EQ(Names(db->ListSamples(f).value()), (V{"say \"hi\".wav", "snare 50%.wav"}));
  f.Offset = -3;
  EXPECT_EQ(Names(db->ListSamples(f).value()), (V{"Café.wav", "KICK_01.wav"}));
  f.Offset = 100000;
  auto empty = db->ListSamples(f);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(db->ListSampleIDs(SampleFilter{}).value().size(), 5105u);
}

// Kick stored is_loop = 0, so IsLoop holds false rather than nothing. It has no bpm, so BPM stays
// unset. Its tags arrive sorted by name, with "dark" twice.
TEST_F(SampleQuery, GetSampleReadsEveryFieldWithSortedTags) {
  Exec("UPDATE samples SET samplerate = 44100, key_source = 'file', memo = 'm', label = 'L' WHERE id = " +
       std::to_string(kick));
  auto s = db->GetSample(kick);
  ASSERT_TRUE(s && *s);
  EXPECT_EQ((*s)->Name, "KICK_01.wav");
  EXPECT_EQ((*s)->PathSegments, (V{"Packs", "Drums", "Kicks"}));
  EXPECT_EQ((*s)->IsLoop, false);
  EXPECT_FALSE((*s)->BPM.has_value());
  EXPECT_EQ((*s)->SampleRate, 44100);
  EXPECT_EQ((*s)->KeySource, "file");
  EXPECT_EQ((*s)->Label, "L");
  EXPECT_TRUE((*s)->Favorite);
  EXPECT_EQ((*s)->Tags, (V{"dark", "dark", "kick"}));

  auto none = db->GetSample(987654);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto cafe_s = db->GetSample(cafe).value();
  EXPECT_TRUE(cafe_s->Tags.empty());
  EXPECT_FALSE(cafe_s->IsLoop == std::nullopt);
}

// Each sort key and direction is checked with offset 100 and page size 500, bound the same way
// ListSamples binds them. The plan must avoid a full scan of samples and a full-row sort.
TEST_F(SampleQuery, PagesUseTheirIndexes) {
  for (const char* by : {"name", "bpm", "duration", "key", "size", "mtime"}) {
    for (const char* dir : {"asc", "desc"}) {
      SampleFilter f;
      f.SortBy = by;
      f.SortDir = dir;
      f.Offset = 100;
      Where w = buildWhere(f);
      auto args = w.Args;
      args.emplace_back(int64_t{500});
      args.emplace_back(int64_t{100});
      auto plan = Plan(samplePageSQL(f, w), args);
      EXPECT_FALSE(FullScanOfSamples(plan)) << by << " " << dir << ": " << ::testing::PrintToString(plan);
      // A sort of the ties within one key value (key descending) is fine; a
      // sort of every row is not.
      for (const auto& line : plan) EXPECT_NE(line, "USE TEMP B-TREE FOR ORDER BY") << by << " " << dir;
    }
  }
}

// "ki\"ck" is five code points, so it takes the full-text branch with the quote doubled. Tag mode
// is left empty, so it means all and adds the count 2 after the two names. Path mode "any" adds no
// count.
TEST(SampleFilterText, WhereBindsInPlaceholderOrder) {
  SampleFilter f;
  f.FolderID = 3;
  f.Search = "ki\"ck";
  f.KeyScales = {{"A", "minor"}, {"C", ""}};
  f.BPMMax = 128;
  f.Tags = {"kick", "dark"};
  f.PathSegments = {"Drums"};
  f.PathMode = "any";
  Where w = buildWhere(f);
  EXPECT_EQ(w.SQL,
            "1=1 AND folder_id = ? AND id IN (SELECT rowid FROM samples_fts WHERE samples_fts MATCH ?) AND "
            "((musical_key = ? AND scale = ?) OR musical_key = ?) AND bpm <= ? AND id IN (SELECT st.sample_id FROM "
            "sample_tags st JOIN tags t ON t.id = st.tag_id WHERE t.name IN (?,?) GROUP BY st.sample_id HAVING "
            "COUNT(DISTINCT t.name) = ?) AND id IN (SELECT sample_id FROM sample_path_segments WHERE segment IN (?))");
  const std::vector<SqlValue> want = {int64_t{3}, std::string("\"ki\"\"ck\""), std::string("A"), std::string("minor"),
                                      std::string("C"), 128.0, std::string("kick"), std::string("dark"), int64_t{2},
                                      std::string("Drums")};
  EXPECT_EQ(w.Args, want);
  EXPECT_EQ(buildWhere(SampleFilter{}).SQL, "1=1");
}

// The zero-valued fields are all written too. Reading the same text back gives an equal filter,
// missing keys stay zero, a string limit fails with a type error, and an array is not an object.
TEST(SampleFilterText, JSONWritesEveryKeyAndReadsBack) {
  SampleFilter f;
  f.Search = "kick";
  f.KeyScales = {{"A", "minor"}};
  f.IDs = {4, 5};
  f.BPMMin = 90.5;
  json::Writer w;
  WriteValue(w, f);
  const std::string text = w.Take();
  EXPECT_EQ(text,
            R"({"folderId":0,"search":"kick","limit":0,"offset":0,"sortBy":"","sortDir":"","key":"","scale":"",)"
            R"("keyScales":[{"key":"A","scale":"minor"}],"bpmMin":90.5,"bpmMax":0,"durationMin":0,"durationMax":0,)"
            R"("brightnessMin":0,"brightnessMax":0,"loopOnly":false,"oneShotOnly":false,"favoritesOnly":false,)"
            R"("ids":[4,5],"tag":"","tags":[],"tagMode":"","pathSegments":[],"pathMode":""})");
  EXPECT_EQ(ParseSampleFilter(text).value(), f);
  EXPECT_EQ(ParseSampleFilter(R"({"tags":["a"],"loopOnly":true})").value().Tags, (V{"a"}));
  EXPECT_FALSE(ParseSampleFilter(R"({"limit":"x"})").has_value());
  EXPECT_FALSE(ParseSampleFilter("[1]").has_value());
}

// Variant 0 is all zeros, and each of the other 24 sets exactly one field. Twenty-five distinct
// keys therefore show that every field enters the cache key.
TEST(SampleFilterText, CacheKeysTellEveryFieldApart) {
  std::vector<SampleFilter> variants(25);
  int i = 1;
  variants[i++].FolderID = 1;
  variants[i++].Search = "a";
  variants[i++].Limit = 1;
  variants[i++].Offset = 1;
  variants[i++].SortBy = "bpm";
  variants[i++].SortDir = "desc";
  variants[i++].Key = "A";
  variants[i++].Scale = "minor";
  variants[i++].KeyScales = {{"A", ""}};
  variants[i++].BPMMin = 1;
  variants[i++].BPMMax = 1;
  variants[i++].DurationMin = 1;
  variants[i++].DurationMax = 1;
  variants[i++].BrightnessMin = 1;
  variants[i++].BrightnessMax = 1;
  variants[i++].LoopOnly = true;
  variants[i++].OneShotOnly = true;
  variants[i++].FavoritesOnly = true;
  variants[i++].IDs = {1};
  variants[i++].Tag = "a";
  variants[i++].Tags = {"a"};
  variants[i++].TagMode = "any";
  variants[i++].PathSegments = {"a"};
  variants[i++].PathMode = "any";
  ASSERT_EQ(i, 25);
  std::set<std::string> keys;
  for (const auto& v : variants) keys.insert(CKey("filterStats", v));
  EXPECT_EQ(keys.size(), variants.size());
}

// Notes is set on the spec, but no filter field receives it. A limit of 0 becomes 2000, and a
// positive limit is kept as given.
TEST(SampleFilterText, FromSelectionSpec) {
  ai::SelectionSpec spec;
  spec.Search = "s";
  spec.Tags = {"kick"};
  spec.TagMode = "any";
  spec.BrightnessMax = 900;
  spec.OneShotOnly = true;
  spec.Notes = "n";
  SampleFilter f = SampleFilterFromSpec(spec, 0);
  EXPECT_EQ(f.Limit, 2000);
  EXPECT_EQ(f.SortBy, "name");
  EXPECT_EQ(f.SortDir, "asc");
  EXPECT_EQ(f.Tags, (V{"kick"}));
  EXPECT_EQ(f.BrightnessMax, 900);
  EXPECT_TRUE(f.OneShotOnly);
  EXPECT_EQ(SampleFilterFromSpec(spec, 30).Limit, 30);
}

}  // namespace
}  // namespace mt::db
