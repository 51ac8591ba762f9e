/*
 * Tests the explore map and the library statistics against a fixture library built in SQL. The
 * cases check the exact JSON of each record and the category breakdown on its own. They also check
 * which samples become points, how a point's category is chosen, the key wheel, the feature
 * correlations, the point limit, and that results stay cached until a write.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "services/db/float_blob.h"
#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

template <class T>
std::string JSON(const T& v) {
  json::Writer w;
  WriteValue(w, v);
  return w.Take();
}

class ExploreTest : public testsupport::Library {
 protected:
  // An analysed sample whose stored vector is `vec`.
  int64_t AddPoint(const std::string& name, std::vector<float> vec, const std::string& set = "") {
    // Setting analyzed_at = 1 marks the sample analysed; extra assignments are appended after a
    // comma only when given, since an empty `set` would leave a trailing comma.
    const int64_t id = Add(name, "", set.empty() ? "analyzed_at = 1" : "analyzed_at = 1, " + set);
    auto lease = db->writer();
    EXPECT_TRUE(lease.has_value());
    auto st = (*lease)->Prepare("UPDATE samples SET embedding = ? WHERE id = ?");
    EXPECT_TRUE(st.has_value());
    // Stored in the packed float form that the map decodes; as the cases below show, fewer than
    // six values keep the sample off the map and values past the sixth are not used.
    const auto blob = EncodeFloat32s(vec);
    st->BindBlob(1, blob).Bind(2, id);
    EXPECT_TRUE(st->Exec().has_value());
    return id;
  }
  int64_t MakeTag(const std::string& name, const std::string& kind = "", std::optional<int64_t> parent = {},
              const std::string& color = "", const std::string& group = "") {
    auto id = db->CreateTag(name, group.empty() ? (kind == "category" ? "category" : "descriptive") : group, "",
                            color, kind, parent);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  void Link(int64_t sample, int64_t tag, double confidence) {
    ASSERT_TRUE(db->TagSample(sample, tag, confidence, "manual").has_value());
  }
  ExploreData Map(const SampleFilter& f = {}, int limit = 0) {
    auto r = db->GetExploreData(f, limit);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    // The result is a shared cached record that is copied here; a failure reports its message and
    // gives an empty map.
    return r ? **r : ExploreData{};
  }
};

TEST(ExploreJSON, PointWithEveryFieldAndWithNone) {
  ExplorePoint full;
  full.ID = 7;
  full.Name = "kick.wav";
  full.FolderID = 2;
  full.Key = "A";
  full.Scale = "minor";
  full.BPM = 128;
  full.IsLoop = false;
  full.Favorite = true;
  full.KeyConf = 0.5;
  full.BPMConf = 0.25;
  full.KeySource = "name";
  full.BPMSource = "dsp";
  full.CategoryID = 3;
  full.Category = "Drum";
  full.CategoryColor = "#f00";
  full.Subcategory = "Kick";
  full.SubcategoryID = 4;
  full.X = -1;
  full.Y = 0.1f;
  full.Z = 1;
  full.FBright = 0.1f;
  full.FDur = -0.5f;
  // Unset features are written as 0, and floats such as 0.1f are printed in their short form 0.1.
  EXPECT_EQ(JSON(full),
            R"({"id":7,"name":"kick.wav","folderId":2,"key":"A","scale":"minor","bpm":128,"isLoop":false,)"
            R"("favorite":true,"keyConf":0.5,"bpmConf":0.25,"keySource":"name","bpmSource":"dsp","categoryId":3,)"
            R"("category":"Drum","categoryColor":"#f00","subcategory":"Kick","subcategoryId":4,"x":-1,"y":0.1,"z":1,)"
            R"("fBright":0.1,"fRms":0,"fZcr":0,"fAttack":0,"fBpm":0,"fDur":-0.5})");
  // A default point writes its optional key, scale, tempo and loop flag as null, and leaves out
  // both confidences, both sources, both category ids and the subcategory.
  EXPECT_EQ(JSON(ExplorePoint{}),
            R"({"id":0,"name":"","folderId":0,"key":null,"scale":null,"bpm":null,"isLoop":null,"favorite":false,)"
            R"("category":"","categoryColor":"","x":0,"y":0,"z":0,)"
            R"("fBright":0,"fRms":0,"fZcr":0,"fAttack":0,"fBpm":0,"fDur":0})");
}

TEST(ExploreJSON, RecordsAndTheirEmptyLists) {
  EXPECT_EQ(JSON(ExploreData{}),
            R"({"points":null,"total":0,"analyzed":0,"keyWheel":null,"correlations":null,"categories":[]})");
  EXPECT_EQ(JSON(KeyWheelSlice{"C#", 2, 1}), R"({"key":"C#","major":2,"minor":1})");
  EXPECT_EQ(JSON(FeatureCorrelation{"bpm", "rms", -0.25}), R"({"a":"bpm","b":"rms","r":-0.25})");
  EXPECT_EQ(JSON(CategorySlice{0, "Instrument", "", 3}), R"({"id":0,"name":"Instrument","color":"","count":3})");
  EXPECT_EQ(JSON(LibraryStats{}),
            R"({"total":0,"analyzed":0,"pendingAnalysis":0,"tagged":0,"untagged":0,"loops":0,"oneShots":0,)"
            R"("folders":0,"duplicateGroups":0,"totalDuration":0,"formats":null,"sampleRates":null,"perFolder":null})");
  LibraryStats s;
  s.TotalDuration = 1.5;
  s.Formats = {{"WAV", 2}};
  // Only the tail from totalDuration on is compared; each format bucket becomes a label and count
  // object.
  EXPECT_EQ(JSON(s).substr(JSON(s).find("\"totalDuration\"")),
            R"("totalDuration":1.5,"formats":[{"label":"WAV","count":2}],"sampleRates":null,"perFolder":null})");
}

TEST(CategoryBreakdown, CountsByCategoryThenName) {
  auto point = [](std::string cat, std::optional<int64_t> id, std::string color) {
    ExplorePoint p;
    p.Category = std::move(cat);
    p.CategoryID = id;
    p.CategoryColor = std::move(color);
    return p;
  };
  // Slices go by count, descending, then by name: Bass, Synth and Untagged tie at 2, and FX with 1
  // comes last. A slice keeps the first non-empty colour seen: Bass keeps #00f over #111, and
  // Synth takes #0f0 after an empty one. The nameless points form Untagged with id 0.
  const auto slices = categoryBreakdown({point("Synth", 5, ""), point("", {}, ""), point("Bass", 9, "#00f"),
                                         point("Synth", 5, "#0f0"), point("Bass", 9, "#111"), point("FX", 0, ""),
                                         point("", {}, "")});
  EXPECT_EQ(slices, (std::vector<CategorySlice>{{9, "Bass", "#00f", 2},
                                                {5, "Synth", "#0f0", 2},
                                                {0, "Untagged", "", 2},
                                                {0, "FX", "", 1}}));
  EXPECT_TRUE(categoryBreakdown({}).empty());
}

TEST_F(ExploreTest, EmptyMapStillCountsTheMatchingSamples) {
  Add("raw.wav");                                      // not analysed
  AddPoint("short.wav", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});  // five values: off the map
  Add("novec.wav", "", "analyzed_at = 1");
  // Total counts all three matching samples, but none reaches the map: one is unanalysed, one has
  // only five values and one has no vector. So analyzed, which counts placed points, is 0.
  EXPECT_EQ(JSON(Map()),
            R"({"points":null,"total":3,"analyzed":0,"keyWheel":null,"correlations":null,"categories":[]})");
}

TEST_F(ExploreTest, PointsCarryTheirRowAndTheFirstSixVectorValues) {
  // Eight values: the features take the first six, and the trailing 9s do not affect them.
  const int64_t a = AddPoint("a.wav", {0.5f, 0.25f, 0, 0, 0, -1, 9, 9},
                             "musical_key = 'A', scale = 'minor', bpm = 120, is_loop = 1, favorite = 1, "
                             "key_conf = 0.75, key_source = 'name', bpm_source = 'dsp'");
  const int64_t b = AddPoint("b.wav", {-0.5f, 0, 0, 0, 0, 1}, "is_loop = 0");
  AddPoint("c.wav", {1, 2, 3, 4, 5});

  const ExploreData m = Map();
  ASSERT_EQ(m.Points.size(), 2u);
  EXPECT_EQ(m.Total, 3);
  EXPECT_EQ(m.Analyzed, 2);
  const ExplorePoint& p = m.Points[0];
  EXPECT_EQ(p.ID, a);
  EXPECT_EQ(p.FolderID, folder);
  EXPECT_EQ(p.Key, "A");
  EXPECT_EQ(p.Scale, "minor");
  EXPECT_EQ(p.BPM, 120);
  EXPECT_EQ(p.IsLoop, true);
  EXPECT_TRUE(p.Favorite);
  EXPECT_EQ(p.KeyConf, 0.75);
  EXPECT_FALSE(p.BPMConf);
  EXPECT_EQ(p.KeySource, "name");
  EXPECT_EQ(p.BPMSource, "dsp");
  EXPECT_EQ(std::vector<float>({p.FBright, p.FRms, p.FZcr, p.FAttack, p.FBpm, p.FDur}),
            (std::vector<float>{0.5f, 0.25f, 0, 0, 0, -1}));
  EXPECT_EQ(m.Points[1].ID, b);
  EXPECT_EQ(m.Points[1].IsLoop, false);
  EXPECT_FALSE(m.Points[1].Key);
  // Two points: one at each end of the first axis.
  EXPECT_EQ(m.Points[0].X * m.Points[1].X, -1.0f);
  EXPECT_EQ(m.Points[0].Y, 0.0f);
  EXPECT_EQ(m.Categories, (std::vector<CategorySlice>{{0, "Untagged", "", 2}}));

  SampleFilter only_loops;
  only_loops.LoopOnly = true;
  // Total follows the filter: only a.wav is a loop, so it is 1, not 3.
  const ExploreData loops = Map(only_loops);
  ASSERT_EQ(loops.Points.size(), 1u);
  EXPECT_EQ(loops.Points[0].X, 0.0f);  // a single point sits at the centre
  EXPECT_EQ(loops.Total, 1);
}

TEST_F(ExploreTest, CategoriesFromTheTagTreeAndTheKeywordTable) {
  const std::vector<float> v = {0, 0, 0, 0, 0, 0};
  const int64_t kick_s = AddPoint("k.wav", v), dark_s = AddPoint("d.wav", v), guitar_s = AddPoint("g.wav", v),
                mixed_s = AddPoint("m.wav", v), none_s = AddPoint("n.wav", v), free_s = AddPoint("f.wav", v);
  const int64_t drum = MakeTag("drum", "category", {}, "#f00");
  // The category shows this label, Drum, rather than the tag name drum.
  Exec("UPDATE tags SET label = 'Drum' WHERE id = " + std::to_string(drum));
  // kick is a category child of drum, so a sample linked to kick gets Drum as category and kick as
  // subcategory.
  const int64_t kick = MakeTag("kick", "category", drum);
  const int64_t dark = MakeTag("dark"), guitar = MakeTag("guitar"), vintage = MakeTag("vintage", "", {}, "#abc");
  Link(kick_s, kick, 1);
  Link(dark_s, dark, 1);
  Link(guitar_s, guitar, 1);
  Link(mixed_s, vintage, 0.9);  // not a category: loses to the weaker category link
  Link(mixed_s, kick, 0.2);
  Link(free_s, vintage, 0.5);

  ExploreData m = Map();
  std::map<int64_t, ExplorePoint> by_id;
  for (const auto& p : m.Points) by_id[p.ID] = p;
  EXPECT_EQ(by_id[kick_s].Category, "Drum");
  EXPECT_EQ(by_id[kick_s].CategoryID, drum);
  EXPECT_EQ(by_id[kick_s].CategoryColor, "#f00");
  EXPECT_EQ(by_id[kick_s].Subcategory, "kick");
  EXPECT_EQ(by_id[kick_s].SubcategoryID, kick);
  EXPECT_EQ(by_id[mixed_s].Category, "Drum");
  // A dark link, like no link at all, leaves the category empty and its id unset.
  EXPECT_EQ(by_id[dark_s].Category, "");
  EXPECT_FALSE(by_id[dark_s].CategoryID);
  EXPECT_EQ(by_id[none_s].Category, "");
  // guitar is not in the tag tree and comes from the keyword table: category Instrument with id 0
  // and no colour, as no Instrument tag exists yet.
  EXPECT_EQ(by_id[guitar_s].Category, "Instrument");
  EXPECT_EQ(by_id[guitar_s].CategoryID, 0);
  EXPECT_EQ(by_id[guitar_s].CategoryColor, "");
  EXPECT_FALSE(by_id[guitar_s].SubcategoryID);
  // A free tag outside the table labels the point with itself.
  EXPECT_EQ(by_id[free_s].Category, "vintage");
  EXPECT_EQ(by_id[free_s].CategoryID, vintage);
  // Drum counts kick_s and mixed_s, and Untagged counts dark_s and none_s; the ties at 1 sort by
  // name, Instrument before vintage. The free tag's slice keeps its id and its colour #abc.
  EXPECT_EQ(m.Categories, (std::vector<CategorySlice>{{drum, "Drum", "#f00", 2},
                                                      {0, "Untagged", "", 2},
                                                      {0, "Instrument", "", 1},
                                                      {vintage, "vintage", "#abc", 1}}));

  // Once a root of the table's name exists, the keyword points at it.
  const int64_t instrument = MakeTag("Instrument", "category", {}, "#0a0");
  m = Map();
  for (const auto& p : m.Points) {
    if (p.ID == guitar_s) {
      EXPECT_EQ(p.CategoryID, instrument);
      EXPECT_EQ(p.CategoryColor, "#0a0");
    }
  }
}

TEST_F(ExploreTest, KeyWheelCountsMajorAndMinorPerKey) {
  Add("1.wav", "", "musical_key = 'C', scale = 'major'");
  Add("2.wav", "", "musical_key = 'C', scale = 'major'");
  Add("3.wav", "", "musical_key = 'C', scale = 'minor'");
  Add("4.wav", "", "musical_key = 'A', scale = 'dorian'");
  Add("5.wav", "", "musical_key = '', scale = 'major'");
  Add("6.wav", "", "scale = 'minor'");
  // Keys sort ascending. A's dorian scale is neither major nor minor, but A still gets a slice; an
  // empty or missing key gets none. None of these samples is analysed, so the wheel does not need
  // analysis.
  EXPECT_EQ(Map().KeyWheel, (std::vector<KeyWheelSlice>{{"A", 0, 0}, {"C", 2, 1}}));
}

TEST_F(ExploreTest, CorrelationsNeedThreeCompleteRows) {
  // The four features besides brightness and duration, plus the analysed mark; a row lacking any
  // feature is left out of the correlations.
  const std::string all = "analyzed_at = 1, bpm = 120, rms = 0.5, zcr = 0.1, attack = 0.01, ";
  Add("1.wav", "", all + "brightness = 1000, duration = 1");
  Add("2.wav", "", all + "brightness = 2000, duration = 2");
  Add("3.wav", "", "analyzed_at = 1, brightness = 3000, duration = 3");  // incomplete
  EXPECT_TRUE(Map().Correlations.empty());

  Add("4.wav", "", all + "brightness = 4000, duration = 1");
  const auto c = Map().Correlations;
  // Six features give 21 pairs: each unordered pair once plus the self-pairs, 6 + 5 + 4 + 3 + 2 +
  // 1. Pairs run in the order brightness, bpm, rms, zcr, attack, duration, so c[6] starts the bpm
  // row.
  ASSERT_EQ(c.size(), 21u);
  EXPECT_EQ(c[0].A, "brightness");
  EXPECT_EQ(c[0].B, "brightness");
  EXPECT_EQ(c[0].R, 1);
  EXPECT_EQ(c[1].B, "bpm");
  EXPECT_EQ(c[1].R, 0);      // a constant feature correlates with nothing
  EXPECT_EQ(c[6].A, "bpm");  // the self-pair of a constant feature
  EXPECT_EQ(c[6].B, "bpm");
  EXPECT_EQ(c[6].R, 0);
  EXPECT_EQ(c[20].A, "duration");
  EXPECT_EQ(c[20].R, 1);
  // brightness 1000, 2000, 4000 against duration 1, 2, 1.
  EXPECT_NEAR(c[5].R, -0.18898223650461357, 1e-12);
}

TEST_F(ExploreTest, CorrelationsStayExactFarFromZero) {
  // Values of 1e11 + i: the squares dwarf the variances, so an n·Σx² − (Σx)²
  // form would lose every digit.
  Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
      "INSERT INTO samples(path, folder_id, name, ext, size, mtime, analyzed_at, brightness, bpm, rms, zcr, attack, "
      "duration) SELECT '/lib/' || i, " +
      std::to_string(folder) +
      ", 'x', '.wav', 1, 1, 1, 1e11 + i, 1e11 - 2 * i, 1e11 + (i % 7), 1, 1, 1e11 + i * i FROM n");
  // Across 1000 rows, brightness rises by 1 and bpm falls by 2 per row, so they correlate at −1.
  // rms cycles through i % 7 and stays near 0, zcr is constant and gives exactly 0, and duration
  // grows with i·i.
  const auto c = Map().Correlations;
  ASSERT_EQ(c.size(), 21u);
  EXPECT_NEAR(c[0].R, 1, 1e-9);   // brightness, brightness
  EXPECT_NEAR(c[1].R, -1, 1e-9);  // brightness, bpm
  EXPECT_NEAR(c[2].R, 0, 0.1);    // brightness, rms
  EXPECT_EQ(c[3].R, 0);           // brightness, zcr (constant)
  EXPECT_GT(c[5].R, 0.9);         // brightness, duration
}

TEST_F(ExploreTest, PointLimitsAndMapsBeyondTheBoundVariableLimit) {
  // 33,000 analysed samples: more than one statement may bind.
  Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000) "
      "INSERT INTO samples(path, folder_id, name, ext, size, mtime, analyzed_at, embedding) SELECT '/lib/' || i, " +
      std::to_string(folder) + ", 'x', '.wav', 1, 1, 1, zeroblob(24) FROM n");
  // zeroblob(24) gives each row six zero floats, enough to be a point.
  const int64_t last = testsupport::ReaderInt(*db, "SELECT MAX(id) FROM samples");
  // The highest id gets a snare tag, which the keyword table files under Drum.
  Link(last, MakeTag("snare"), 1);

  // A limit of 0, a negative one or one above 50000 falls back to 8000 points; 7 caps the map at
  // 7, and 50000 takes all 33000. Total counts all 33000 in every case.
  const struct {
    int limit;
    size_t points;
  } cases[] = {{0, 8000}, {-1, 8000}, {50001, 8000}, {7, 7}, {50000, 33000}};
  for (const auto& tc : cases) {
    const ExploreData m = Map({}, tc.limit);
    EXPECT_EQ(m.Points.size(), tc.points) << tc.limit;
    EXPECT_EQ(m.Total, 33000) << tc.limit;
    if (tc.points == 33000) {
      EXPECT_EQ(m.Points.back().Category, "Drum");
      EXPECT_EQ(m.Categories, (std::vector<CategorySlice>{{0, "Untagged", "", 32999}, {0, "Drum", "", 1}}));
    }
  }
}

TEST_F(ExploreTest, CachedUntilTheLibraryChanges) {
  AddPoint("a.wav", {0, 0, 0, 0, 0, 0});
  auto first = db->GetExploreData({}, 100).value();
  EXPECT_EQ(db->GetExploreData({}, 100).value().get(), first.get());
  EXPECT_NE(db->GetExploreData({}, 101).value().get(), first.get());
  SampleFilter f;
  f.Limit = 10;  // paging fields are part of the key too
  EXPECT_NE(db->GetExploreData(f, 100).value().get(), first.get());
  AddPoint("b.wav", {1, 0, 0, 0, 0, 0});
  // The write drops the cached map, so the new sample shows up.
  EXPECT_EQ(db->GetExploreData({}, 100).value()->Analyzed, 2);
}

TEST_F(ExploreTest, LibraryStats) {
  // An empty library still has the fixture's /lib folder, listed with 0 samples.
  EXPECT_EQ(JSON(*db->GetLibraryStats()),
            R"({"total":0,"analyzed":0,"pendingAnalysis":0,"tagged":0,"untagged":0,"loops":0,"oneShots":0,)"
            R"("folders":1,"duplicateGroups":0,"totalDuration":0,"formats":null,"sampleRates":null,)"
            R"("perFolder":[{"label":"/lib","count":0}]})");

  ASSERT_TRUE(db->UpsertFolder("/empty").has_value());
  const int64_t a =
      Add("a.wav", "", "analyzed_at = 1, is_loop = 1, duration = 1.5, format = 'WAV', samplerate = 44100");
  // b and c share hash 'same' and form one duplicate group; the empty hashes of d and e count in
  // none.
  Add("b.aif", "", "analyzed_at = 1, is_loop = 0, duration = 2, samplerate = 48000, ext = '.aif', hash = 'same'");
  Add("c.aif", "", "is_loop = 0, samplerate = 44100, ext = '.aif', hash = 'same'");
  Add("d.wav", "", "hash = ''");
  Add("e.wav", "", "hash = ''");
  Link(a, MakeTag("kick"), 1);
  Link(a, MakeTag("dark"), 1);

  const auto s = db->GetLibraryStats();
  EXPECT_EQ(s->Total, 5);
  EXPECT_EQ(s->Analyzed, 2);
  EXPECT_EQ(s->PendingAnalysis, 3);
  EXPECT_EQ(s->Tagged, 1);
  EXPECT_EQ(s->Untagged, 4);
  EXPECT_EQ(s->Loops, 1);
  // b and c are one-shots; d and e have no loop flag and count in neither.
  EXPECT_EQ(s->OneShots, 2);
  EXPECT_EQ(s->Folders, 2);
  EXPECT_EQ(s->DuplicateGroups, 1);
  EXPECT_EQ(s->TotalDuration, 3.5);
  // a reports format WAV, d and e fall back to their extension, and the .aif files become AIF.
  EXPECT_EQ(s->Formats, (std::vector<Bucket>{{"WAV", 3}, {"AIF", 2}}));
  // Rates are text labels; d and e have none and are left out.
  EXPECT_EQ(s->SampleRates, (std::vector<Bucket>{{"44100", 2}, {"48000", 1}}));
  EXPECT_EQ(s->PerFolder, (std::vector<Bucket>{{"/lib", 5}, {"/empty", 0}}));
  EXPECT_EQ(db->GetLibraryStats().get(), s.get());
}

}  // namespace
}  // namespace mt::db
