#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "services/library/runs_test_support.h"

namespace mt::library {
namespace {

using testsupport::AddAnalysedRows;
using testsupport::Eventually;
using testsupport::Last;
using testsupport::Library;
using testsupport::Probe;
using testsupport::Taggers;

int64_t tagged(Library& lib) { return lib.Int("SELECT COUNT(*) FROM samples WHERE ai_tagged_at IS NOT NULL"); }

// Runs the tagging to its end; the probe's tagging lines.
std::vector<std::string> tagOnce(Library& lib, Probe& probe) {
  EXPECT_TRUE(lib.svc->TagPending());
  EXPECT_TRUE(lib.rec.WaitFor(kTagComplete));
  return probe.Lines("library:tag");
}

// "done" while the flag is set, "library:tag-complete" after it is cleared.
const std::vector<std::string> kTagLines = {"library:tag-progress running T", "library:tag-progress done T",
                                            "library:tag-complete"};

TEST(TaggingRun, WithoutATaggerNothingStarts) {
  Library lib;
  AddAnalysedRows(lib, 2);
  ASSERT_TRUE(lib.svc->TagPending());
  EXPECT_FALSE(lib.svc->IsTagging());
  lib.svc.reset();
  EXPECT_TRUE(lib.rec.Events().empty());
}

TEST(TaggingRun, KeywordTagsWithoutAProviderAreStoredAndStampTheRows) {
  struct Case {
    std::string name;
    int rows;
  };
  for (const Case& c : std::vector<Case>{{"nothing pending", 0}, {"three samples", 3}}) {
    SCOPED_TRACE(c.name);
    Taggers taggers;
    auto tagger = taggers.Keywords();
    Library lib;
    AddAnalysedRows(lib, c.rows);
    ASSERT_TRUE(lib.Exec("UPDATE samples SET name='Kick ' || id || '.wav'"));
    lib.svc->SetTagger(tagger.get());
    Probe probe;
    probe.Attach(lib);
    EXPECT_EQ(tagOnce(lib, probe), kTagLines);
    EXPECT_FALSE(lib.svc->IsTagging());
    auto first = lib.rec.Events().front().Data();
    EXPECT_EQ(first, (nlohmann::json{{"phase", "running"}, {"total", c.rows}, {"processed", 0}, {"usingAI", false}}));
    EXPECT_EQ(Last(lib, kTagProgress),
              (nlohmann::json{{"phase", "done"}, {"total", c.rows}, {"processed", c.rows}, {"usingAI", false}}));
    EXPECT_EQ(tagged(lib), c.rows);
    EXPECT_EQ(lib.Int("SELECT COUNT(DISTINCT sample_id) FROM sample_tags WHERE source='auto'"), c.rows);
  }
}

TEST(TaggingRun, PagesAreCutIntoBatchesOfTheConfiguredSize) {
  Taggers taggers;
  taggers.server.SetDefault(Taggers::Answer(24));
  auto tagger = taggers.Web();
  std::unique_ptr<config::Store> settings;
  Library lib;
  AddAnalysedRows(lib, 130);
  settings = testsupport::Settings(lib);
  ASSERT_TRUE(settings->SetTagWorkers(4));
  lib.svc->SetConfig(settings.get());
  lib.svc->SetTagger(tagger.get());
  Probe probe;
  probe.Attach(lib);
  EXPECT_EQ(tagOnce(lib, probe), kTagLines);
  auto sizes = taggers.ItemsPerRequest();
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{4, 6, 24, 24, 24, 24, 24}));
  EXPECT_EQ(Last(lib, kTagProgress)["usingAI"], true);
  EXPECT_EQ(tagged(lib), 130);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM sample_tags st JOIN tags t ON t.id=st.tag_id "
                    "WHERE t.name='kick' AND st.source='ai'"),
            130);
  // One record after every batch: seven distinct processed counts.
  std::vector<int64_t> seen;
  for (const auto& e : lib.rec.Events()) {
    if (e.name == kTagProgress) seen.push_back(e.Data()["processed"]);
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_GE(seen.size(), 8u);  // 0 and the seven batches
}

// Rows whose batch fell back to keywords because the model failed stay
// pending for a later run, and the run does not ask about them again.
TEST(TaggingRun, RowsTheModelDidNotAnswerStayPendingAndAreNotAskedAgain) {
  Taggers taggers;
  std::unique_ptr<config::Store> settings;
  Library lib;
  AddAnalysedRows(lib, 30);
  settings = testsupport::Settings(lib);
  ASSERT_TRUE(settings->SetTagWorkers(1));
  lib.svc->SetConfig(settings.get());
  taggers.server.Push(Taggers::Answer(2));                                    // items 2..23 missing from the reply
  taggers.server.Push({.status = 500, .body = R"({"error":"overloaded"})"});  // the last 6
  taggers.server.SetDefault(Taggers::Answer(24));
  auto tagger = taggers.Web();
  lib.svc->SetTagger(tagger.get());
  Probe probe;
  probe.Attach(lib);
  EXPECT_EQ(tagOnce(lib, probe), kTagLines);
  EXPECT_EQ(taggers.ItemsPerRequest(), (std::vector<int>{24, 6}));
  EXPECT_EQ(tagged(lib), 2);
  EXPECT_EQ(Last(lib, kTagProgress)["processed"], 2);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM sample_tags"),
            lib.Int("SELECT COUNT(*) FROM sample_tags st JOIN samples s "
                    "ON s.id=st.sample_id WHERE s.ai_tagged_at IS NOT NULL"));
  // A later run takes them.
  lib.rec.Clear();
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsTagging(); }));
  ASSERT_TRUE(lib.svc->TagPending());
  ASSERT_TRUE(lib.rec.WaitFor(kTagComplete));
  EXPECT_EQ(tagged(lib), 30);
}

// A page whose tags cannot be stored would stay pending, and a run that
// went on would ask the tagger about it again on every page, forever.
TEST(TaggingRun, AFailedStoreEndsTheRun) {
  Taggers taggers;
  taggers.server.SetDefault(Taggers::Answer(24));
  auto tagger = taggers.Web();
  Library lib;
  AddAnalysedRows(lib, 130);
  ASSERT_TRUE(
      lib.Exec("CREATE TRIGGER no_store BEFORE UPDATE OF ai_tagged_at ON samples "
               "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  lib.svc->SetTagger(tagger.get());
  Probe probe;
  probe.Attach(lib);
  EXPECT_EQ(tagOnce(lib, probe), kTagLines);
  EXPECT_LE(taggers.server.Requests().size(), 5u);  // one page at most
  EXPECT_EQ(tagged(lib), 0);
}

TEST(TaggingRun, CancelEndsModelCallsInFlightAndLeavesTheirRowsPending) {
  Taggers taggers;
  taggers.server.SetDefault({.hang = true});
  auto tagger = taggers.Web();
  std::unique_ptr<config::Store> settings;
  Library lib;
  AddAnalysedRows(lib, 60);
  settings = testsupport::Settings(lib);
  ASSERT_TRUE(settings->SetTagWorkers(2));
  lib.svc->SetConfig(settings.get());
  lib.svc->SetTagger(tagger.get());
  Probe probe;
  probe.Attach(lib);
  ASSERT_TRUE(lib.svc->TagPending());
  ASSERT_TRUE(Eventually([&] { return taggers.server.Requests().size() == 2; }));
  ASSERT_TRUE(lib.svc->TagPending());  // ignored while one runs
  lib.svc->CancelTagging();
  ASSERT_TRUE(lib.rec.WaitFor(kTagComplete));
  EXPECT_EQ(probe.Lines("library:tag"), kTagLines);
  EXPECT_EQ(taggers.server.Requests().size(), 2u);
  EXPECT_EQ(tagged(lib), 0);
  EXPECT_EQ(Last(lib, kTagProgress)["processed"], 0);
}

// The analysis run does not wait for the tagging it starts: it ends while
// a blocked tagging run goes on.
TEST(TaggingRun, AnalysisStartsTaggingAfterEveryPageAndEndsWithoutWaitingForIt) {
  Taggers taggers;
  taggers.server.SetDefault({.hang = true});
  auto tagger = taggers.Web();
  Library lib;
  testsupport::AddRows(lib, 300);
  AnalysisEngine engine;
  // The second page waits until the tagging run started by the first has
  // sent its first record.
  engine.Analyze = [&lib](const std::string& path) -> Result<analysis::Features> {
    const int n = std::stoi(path.substr(path.rfind(' ') + 1));
    if (n >= 256) {
      EXPECT_TRUE(Eventually([&] { return lib.rec.Count(kTagProgress) > 0; }));
    }
    return testsupport::FakeFeatures();
  };
  engine.ReadMetadata = [](const std::string&) -> Result<db::SampleMetadata> { return db::SampleMetadata{}; };
  lib.svc->SetAnalysisEngine(engine);
  lib.svc->SetTagger(tagger.get());
  Probe probe;
  probe.Attach(lib);
  ASSERT_TRUE(lib.svc->AnalyzePending());
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
  EXPECT_TRUE(lib.svc->IsTagging());
  // Started after the first page, so its total is that page.
  EXPECT_EQ(probe.Lines("library:tag").front(), "library:tag-progress running A T");
  for (const auto& e : lib.rec.Events()) {
    if (e.name != kTagProgress) continue;
    EXPECT_EQ(e.Data()["total"], 256);
    break;
  }
  lib.svc->CancelTagging();
  ASSERT_TRUE(lib.rec.WaitFor(kTagComplete));
  EXPECT_EQ(lib.rec.Count(kTagComplete), 1);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE analyzed_at IS NOT NULL"), 300);
  EXPECT_EQ(tagged(lib), 0);
}

TEST(Tags, AddListAndRemoveByHand) {
  Library lib;
  AddAnalysedRows(lib, 1);
  const int64_t id = lib.Int("SELECT id FROM samples");
  ASSERT_TRUE(lib.svc->AddTag(id, "crunchy"));
  ASSERT_TRUE(lib.svc->AddTag(id, "crunchy"));
  auto tags = lib.svc->ListTags();
  ASSERT_TRUE(tags);
  auto it = std::find_if(tags->begin(), tags->end(), [](const db::Tag& t) { return t.Name == "crunchy"; });
  ASSERT_NE(it, tags->end());
  EXPECT_EQ(it->Count, 1);
  EXPECT_EQ(it->Group, "");
  EXPECT_EQ(it->Source, "manual");
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM sample_tags WHERE source='manual' AND confidence=1.0"), 1);
  ASSERT_TRUE(lib.svc->RemoveTag(id, it->ID));
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM sample_tags"), 0);
}

// A scanned folder is analysed with the real engine and then tagged in the
// background, by keywords when no provider is set up.
TEST(Library, ScannedSoxFolderIsAnalysedAndThenTaggedInTheBackground) {
  Taggers taggers;
  auto tagger = taggers.Keywords();
  Library lib;
  testsupport::Sox(lib.tmp.Join("pack/Drums/Kick 01.wav"), 0.3, "60");
  testsupport::Sox(lib.tmp.Join("pack/Drums/Snare 02.wav"), 0.3, "300");
  testsupport::Sox(lib.tmp.Join("pack/Bass Loops 124 BPM/Bass Am.flac"), 1.0, "110");
  lib.svc->SetTagger(tagger.get());
  ASSERT_TRUE(lib.svc->AddFolder(lib.tmp.Join("pack")));
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  // The analysis run starts its last tagging before its flag is cleared.
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
  ASSERT_TRUE(Eventually([&] { return tagged(lib) == 3 && !lib.svc->IsTagging(); }));
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE analyzed_at IS NOT NULL AND embedding_version=2 "
                    "AND format NOT IN ('unknown', 'unsupported') AND duration > 0.2"),
            3);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE name='Bass Am.flac' AND bpm=124 AND bpm_source='name'"), 1);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM sample_tags st JOIN tags t ON t.id=st.tag_id JOIN samples s "
                    "ON s.id=st.sample_id WHERE s.name='Kick 01.wav' AND t.name='kick' AND st.source='auto'"),
            1);
  EXPECT_EQ(lib.rec.Count(kScanComplete), 1);
  EXPECT_GE(lib.rec.Count(kTagComplete), 1);
}

}  // namespace
}  // namespace mt::library
