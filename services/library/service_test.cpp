/*
 * Tests the library service with fake run bodies in place of the real analysis, embedding and
 * tagging work, so each test sees only which bodies ran and what the database held when they did.
 * The tests cover the service with no database, how the emitter is set, the JSON shape of progress
 * records, which run ResumePending starts for a given stored state, and what a second start or a
 * cancel does during a run. Destroying a service waits for its background work, so counts read
 * after a reset are final.
 */
#include "services/library/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "base/json.h"
#include "services/library/test_support.h"

namespace mt::library {
namespace {

using testsupport::Eventually;
using testsupport::Library;
using testsupport::Recorder;

// With a null database the service still answers Ping, but AddFolder fails and no scan begins.
TEST(Service, PingAndNoDatabase) {
  auto svc = NewService(nullptr);
  EXPECT_EQ(svc->Ping(), "marrowtide: ok");
  svc->ResumePending();  // touches nothing
  EXPECT_FALSE(svc->AddFolder("/x"));
  EXPECT_FALSE(svc->IsScanning());
}

TEST(Service, EmitterKeptWhenHandedAnEmptyOneAndEventsBeforeWiringDropped) {
  Library lib;
  {
    auto unwired = NewService(lib.db.get());
    ASSERT_TRUE(unwired->RescanAll());  // scan-complete goes to the no-op emitter
  }  // waits for its loop
  Recorder rec;
  auto svc = NewService(lib.db.get());
  svc->SetRunBodies({});  // the scan's events only
  svc->SetEmitter(rec.Emit());
  // A null emitter does not replace the recorder set just before it. The single recorded event
  // also shows that the first service's scan-complete never reached this recorder.
  svc->SetEmitter(nullptr);
  ASSERT_TRUE(svc->RescanAll());
  ASSERT_TRUE(rec.WaitFor(kScanComplete));
  svc.reset();
  EXPECT_EQ(rec.Events().size(), 1u);
}

TEST(ProgressJSON, KeysInOrderAndErrorOnlyWhenSet) {
  // The last field is the error: empty, it writes no "error" key, while "current" is written even
  // when empty.
  ScanProgress p{7, "/s", "done", 3, 3, 1, 1, 0, 1, "", ""};
  json::Writer w;
  w.Value(p);
  EXPECT_EQ(w.Take(),
            R"({"folderId":7,"path":"/s","phase":"done","found":3,"processed":3,"added":1,"updated":1,"removed":0,)"
            R"("skipped":1,"current":""})");
  p.Error = "boom";
  w.Value(p);
  EXPECT_NE(w.Take().find(R"("current":"","error":"boom"})"), std::string::npos);
  // The fifth, empty field writes no key, so the object ends at "failed".
  w.Value(AnalysisProgress{"running", 4, 1, 0, ""});
  EXPECT_EQ(w.Take(), R"({"phase":"running","total":4,"processed":1,"failed":0})");
  w.Value(TagProgress{"done", 2, 2, true});
  EXPECT_EQ(w.Take(), R"({"phase":"done","total":2,"processed":2,"usingAI":true})");
}

// Fake run bodies that record which run started, and what the database
// said when it did.
struct Runs {
  std::atomic<int> analyze{0}, embed{0};
  // Stays -1 until the analysis body runs; it then holds how many samples still lacked a key or
  // BPM source at that moment.
  std::atomic<int64_t> enrich_left_at_analysis{-1};
  // Count of one: a blocking body polls it every 2 ms and also returns once its context is done,
  // so a cancel ends it without a release.
  std::latch release{1};
  bool block = false;

  RunBodies Bodies(Library& lib) {
    RunBodies b;
    b.analyze = [this, &lib](const Context& ctx) {
      enrich_left_at_analysis = lib.Int("SELECT COUNT(*) FROM samples WHERE key_source IS NULL OR bpm_source IS NULL");
      ++analyze;
      if (block) {
        while (!ctx.Done() && !release.try_wait()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    b.embed = [this](const Context&) { ++embed; };
    return b;
  }
};

// Names carry "128 BPM Am" so that name parsing has a key and tempo to find; the optional SQL runs
// after the upsert to set the stored state.
void addSamples(Library& lib, int n, const std::string& extra_sql = "") {
  auto folder = lib.db->UpsertFolder(lib.tmp.Join("s"));
  ASSERT_TRUE(folder);
  std::vector<db::Sample> rows;
  for (int i = 0; i < n; ++i) {
    db::Sample s;
    s.Path = lib.tmp.Join("s/Bass 128 BPM Am " + std::to_string(i) + ".wav");
    s.FolderID = *folder;
    s.Name = paths::Base(s.Path);
    s.Ext = ".wav";
    s.Hash = "h" + std::to_string(i);
    rows.push_back(s);
  }
  ASSERT_TRUE(lib.db->UpsertSamples(rows));
  if (!extra_sql.empty()) {
    ASSERT_TRUE(lib.Exec(extra_sql));
  }
}

TEST(ResumePending, StartsWhatIsPendingInOrder) {
  struct Case {
    std::string name;
    std::string state;  // SQL run over the stored samples
    int analyze, embed;
    bool bitrate_filled;
  };
  // In the second case key and BPM sources are still null, so analysis is pending and the outdated
  // embeddings wait. In the third case only embeddings and bitrate remain.
  const std::vector<Case> cases = {
      {"nothing pending", "UPDATE samples SET key_source='dsp', bpm_source='dsp', analyzed_at=1, ai_tagged_at=1, "
                          "embedding_version=2, bitrate=320",
       0, 0, false},
      {"analysis wins over outdated embeddings", "UPDATE samples SET embedding_version=0", 1, 0, false},
      {"embedding and bitrate when nothing else waits",
       "UPDATE samples SET key_source='dsp', bpm_source='dsp', analyzed_at=1, ai_tagged_at=1, embedding_version=0",
       0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    addSamples(lib, 2, c.state);
    Runs runs;
    lib.svc->SetRunBodies(runs.Bodies(lib));
    lib.svc->ResumePending();
    ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
    if (c.bitrate_filled) {
      // The files do not exist: bitrate 0, and they leave the queue.
      EXPECT_TRUE(Eventually([&] { return lib.Int("SELECT COUNT(*) FROM samples WHERE bitrate = 0") == 2; }));
    }
    lib.svc.reset();  // waits for every task
    EXPECT_EQ(runs.analyze.load(), c.analyze);
    EXPECT_EQ(runs.embed.load(), c.embed);
    // Resumed runs with these bodies send no events.
    EXPECT_TRUE(lib.rec.Events().empty());
  }
}

TEST(ResumePending, NamesAreReadBeforeTheAnalysisStarts) {
  Library lib;
  addSamples(lib, 3);
  Runs runs;
  lib.svc->SetRunBodies(runs.Bodies(lib));
  lib.svc->ResumePending();
  ASSERT_TRUE(Eventually([&] { return runs.analyze.load() == 1; }));
  // Zero means the names were read before the analysis body ran, giving key A and 128 BPM.
  EXPECT_EQ(runs.enrich_left_at_analysis.load(), 0);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE key_source='name' AND musical_key='A' AND bpm=128"), 3);
}

TEST(RunShape, SecondStartWhileRunningDoesNothingAndCancelEndsIt) {
  Library lib;
  Runs runs;
  runs.block = true;
  lib.svc->SetRunBodies(runs.Bodies(lib));
  ASSERT_TRUE(lib.svc->AnalyzePending());
  ASSERT_TRUE(Eventually([&] { return runs.analyze.load() == 1; }));
  EXPECT_TRUE(lib.svc->IsAnalyzing());
  // A blocked analysis also reports as recomputing embeddings.
  EXPECT_TRUE(lib.svc->IsRecomputingEmbeddings());
  // A start during a run returns success but starts nothing, as the counts below show.
  EXPECT_TRUE(lib.svc->AnalyzePending());
  EXPECT_TRUE(lib.svc->RecomputeEmbeddings());
  lib.svc->CancelAnalysis();
  lib.svc->CancelAnalysis();  // idempotent
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
  EXPECT_EQ(runs.analyze.load(), 1);
  EXPECT_EQ(runs.embed.load(), 0);
  // Idle again: a new start runs.
  runs.release.count_down();
  ASSERT_TRUE(lib.svc->RecomputeEmbeddings());
  ASSERT_TRUE(Eventually([&] { return runs.embed.load() == 1; }));
}

// With no tagger set, TagPending succeeds but the tag body never runs.
TEST(RunShape, TaggingNeedsATagger) {
  Library lib;
  std::atomic<int> tagged{0};
  RunBodies b;
  b.tag = [&](const Context&, ai::Tagger&) { ++tagged; };
  lib.svc->SetRunBodies(b);
  ASSERT_TRUE(lib.svc->TagPending());
  lib.svc.reset();
  EXPECT_EQ(tagged.load(), 0);
}

}  // namespace
}  // namespace mt::library
