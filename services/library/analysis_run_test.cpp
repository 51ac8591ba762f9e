/*
 * Tests the library service's background analysis and embedding runs, using fake engines and a
 * testsupport Library that records emitted events. Each test loads rows with AddRows and installs
 * an engine. It then starts a run with AnalyzePending or RecomputeEmbeddings and waits for the
 * complete event. Finally it checks the last progress event, the engine's call count and the
 * stored columns through SQL queries that answer 1. Failed saves are simulated with SQLite
 * triggers that abort the update, and the real engine is exercised on files written to a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "services/analysis/audio_file.h"
#include "services/library/runs_test_support.h"

namespace mt::library {
namespace {

using testsupport::AddRows;
using testsupport::Eventually;
using testsupport::FakeFeatures;
using testsupport::Last;
using testsupport::Library;
using testsupport::Probe;

// A fake engine: "Sample 1.wav" is of an unsupported format, "Sample 2.wav"
// fails to decode, the rest analyse. With `hold`, every call waits until
// the latch opens.
struct FakeEngine {
  // Incremented from every worker thread, hence atomic; tests compare it with the row count to
  // show that no file went through the engine twice.
  std::atomic<int> calls{0};
  // Count 1, so the single count_down in the cancel test opens it for every blocked call at once.
  std::latch release{1};
  // Only set before the engine is handed to the service, so workers read it after it stops
  // changing.
  bool hold = false;

  // The lambdas capture `this`, so the FakeEngine must outlive every run using the returned
  // engine; each test keeps it on the stack past the complete event.
  AnalysisEngine Engine() {
    AnalysisEngine e;
    e.Analyze = [this](const std::string& path) -> Result<analysis::Features> {
      ++calls;
      if (hold) release.wait();
      // Wrapped with %w so the underlying ErrUnsupportedFormat stays visible; the first case
      // expects such a row stored as 'unsupported' and counted as processed but not as failed.
      if (path.ends_with("Sample 1.wav")) return Fail(Errorf("m4a decode: %w", Error(analysis::ErrUnsupportedFormat)));
      // A plain error: the row is stored with format 'unknown' and counted as both processed and
      // failed.
      if (path.ends_with("Sample 2.wav")) return Fail("wav: no fmt chunk");
      return FakeFeatures();
    };
    // Metadata always succeeds; the artist is checked in the stored row to show metadata is saved
    // alongside the features.
    e.ReadMetadata = [](const std::string&) -> Result<db::SampleMetadata> {
      db::SampleMetadata m;
      m.Artist = "Someone";
      return m;
    };
    return e;
  }
};

// The expected counters of the last progress event of a run.
struct Final {
  int64_t total, processed, failed;
};

TEST(AnalysisRun, EventsCountsAndStoredResults) {
  struct Case {
    std::string name;
    int rows;
    Final done;
    int64_t pending_after;
    std::string stored_sql;  // answers 1 after the run
  };
  // In "two pages", 298 is 300 rows less Sample 1 (unsupported) and Sample 2 (failed), the two
  // that never get a version-2 embedding.
  const std::vector<Case> cases = {
      {"nothing pending", 0, {0, 0, 0}, 0, "SELECT 1"},
      {"unsupported counts as processed, a failure also as failed",
       3,
       {3, 3, 1},
       0,
       "SELECT (SELECT format FROM samples WHERE name='Sample 0.wav')='wav' AND "
       "(SELECT format FROM samples WHERE name='Sample 1.wav')='unsupported' AND "
       "(SELECT format FROM samples WHERE name='Sample 2.wav')='unknown' AND "
       "(SELECT COUNT(*) FROM samples WHERE analyzed_at IS NOT NULL)=3 AND "
       "(SELECT duration FROM samples WHERE name='Sample 0.wav')=2.5 AND "
       "(SELECT artist FROM samples WHERE name='Sample 0.wav')='Someone'"},
      {"two pages", 300, {300, 300, 1}, 0, "SELECT COUNT(*)=298 FROM samples WHERE embedding_version=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh library per case, so rows, events and flags never carry over between cases.
    Library lib;
    AddRows(lib, c.rows);
    FakeEngine fake;
    lib.svc->SetAnalysisEngine(fake.Engine());
    Probe probe;
    probe.Attach(lib);
    // AnalyzePending returns once the run is started; its end is seen only through the complete
    // event.
    ASSERT_TRUE(lib.svc->AnalyzePending());
    ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
    // Polled, since the flag may still be set when the complete event is recorded.
    ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
    // "done" and "-complete" both come before the flag is cleared.
    EXPECT_EQ(probe.Lines("library:analysis"),
              (std::vector<std::string>{"library:analysis-progress running A", "library:analysis-progress done A",
                                        "library:analysis-complete A"}));
    // The first recorded event is the "running" progress event; its total is the number of rows
    // pending at the start.
    auto first = lib.rec.Events().front().Data();
    EXPECT_EQ(first["total"], c.rows);
    auto done = Last(lib, kAnalysisProgress);
    EXPECT_EQ(done["total"], c.done.total);
    EXPECT_EQ(done["processed"], c.done.processed);
    EXPECT_EQ(done["failed"], c.done.failed);
    // Per-file failures only raise the failed count; an "error" key appears only when the run
    // itself fails, as in the failed-save test.
    EXPECT_FALSE(done.contains("error"));
    EXPECT_EQ(fake.calls.load(), c.rows);  // nothing analysed twice
    // Zero in every case: unsupported and failed files are marked analysed too, so they are not
    // offered again.
    EXPECT_EQ(*lib.svc->CountPendingAnalysis(), c.pending_after);
    EXPECT_EQ(lib.Int(c.stored_sql), 1);
  }
}

TEST(AnalysisRun, CancelLetsWorkersFinishSavesTheirResultsAndLeavesTheRestPending) {
  std::unique_ptr<config::Store> settings;
  Library lib;
  AddRows(lib, 8);
  // Settings bound to this library, so the worker count can be set to 2 before the service reads
  // it.
  settings = testsupport::Settings(lib);
  ASSERT_TRUE(settings->SetAnalysisWorkers(2));
  lib.svc->SetConfig(settings.get());
  FakeEngine fake;
  // Each worker blocks inside Analyze until the latch opens.
  fake.hold = true;
  lib.svc->SetAnalysisEngine(fake.Engine());
  Probe probe;
  probe.Attach(lib);
  ASSERT_TRUE(lib.svc->AnalyzePending());
  // Exactly two calls in flight, one per worker, and the other 6 rows untouched.
  ASSERT_TRUE(Eventually([&] { return fake.calls.load() == 2; }));
  // It still returns success; the only visible effect is that no embedding progress event is ever
  // emitted.
  ASSERT_TRUE(lib.svc->RecomputeEmbeddings());  // ignored: the shared flag is set
  EXPECT_TRUE(lib.svc->IsRecomputingEmbeddings());
  // Cancelled while both workers are blocked, so they see the cancel only after finishing their
  // current file.
  lib.svc->CancelAnalysis();
  // Opens the latch: both held calls return, and their results are saved before the run ends.
  fake.release.count_down();
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
  auto done = Last(lib, kAnalysisProgress);
  EXPECT_EQ(done["phase"], "done");
  EXPECT_EQ(done["processed"], 2);
  // The total reported at the end is the 2 actually processed, not the 8 pending at the start.
  EXPECT_EQ(done["total"], 2);
  EXPECT_EQ(fake.calls.load(), 2);
  // 8 rows less the 2 whose results were saved.
  EXPECT_EQ(*lib.svc->CountPendingAnalysis(), 6);
  EXPECT_EQ(lib.rec.Count(kEmbeddingProgress), 0);
  EXPECT_EQ(probe.Lines("library:analysis").back(), "library:analysis-complete A");
}

// A page whose results cannot be stored would stay pending, and a run
// that went on would analyse it again on every page, forever.
TEST(AnalysisRun, AFailedSaveEndsTheRunWithItsError) {
  Library lib;
  AddRows(lib, 300);
  // Every update of analyzed_at aborts with 'disk is full', so the first save of the first page
  // fails.
  ASSERT_TRUE(
      lib.Exec("CREATE TRIGGER no_save BEFORE UPDATE OF analyzed_at ON samples "
               "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  FakeEngine fake;
  lib.svc->SetAnalysisEngine(fake.Engine());
  ASSERT_TRUE(lib.svc->AnalyzePending());
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  auto done = Last(lib, kAnalysisProgress);
  EXPECT_EQ(done["phase"], "done");
  EXPECT_NE(done["error"].get<std::string>().find("disk is full"), std::string::npos) << done;
  // After the error the total is trimmed to what was processed.
  EXPECT_EQ(done["total"], done["processed"]);
  EXPECT_LT(fake.calls.load(), 256);  // the page stopped at the failed save
  // Nothing was saved, so all 300 rows are still pending.
  EXPECT_EQ(*lib.svc->CountPendingAnalysis(), 300);
}

TEST(AnalysisRun, KeyReadFromTheNameIsKept) {
  Library lib;
  // The one row already carries a key read from its name, with key_source 'name'.
  AddRows(lib, 1, "UPDATE samples SET musical_key='D', scale='major', key_conf=0.9, key_source='name'");
  FakeEngine fake;
  lib.svc->SetAnalysisEngine(fake.Engine());
  ASSERT_TRUE(lib.svc->AnalyzePending());
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  // The key from the name survives, while the bpm columns are filled from the features the fake
  // returns.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE musical_key='D' AND scale='major' AND key_source='name' "
                    "AND bpm=120 AND bpm_source='dsp'"),
            1);
}

// The real engine: a file of a format without a converter is stored as
// "unsupported" and not offered again; a corrupt WAV as "unknown".
TEST(AnalysisRun, RealEngineStoresUnsupportedAndUnknownFormatsOnce) {
  Library lib;
  // A real 0.5-second tone, so the engine can fully analyse it.
  testsupport::Sox(lib.tmp.Join("pack/tone.wav"), 0.5);
  // Not an m4a at all; with PATH pointing at an empty folder, no converter can be found for it.
  lib.tmp.WriteFile("pack/song.m4a", "not really an m4a");
  // A RIFF/WAVE header followed by junk, which cannot be decoded as WAV.
  lib.tmp.WriteFile("pack/broken.wav", "RIFFzzzzWAVEjunk");
  RunBodies none;
  // With empty run bodies, AddFolder only scans, leaving the three rows pending for the run below.
  lib.svc->SetRunBodies(none);  // the scan alone
  ASSERT_TRUE(lib.svc->AddFolder(lib.tmp.Join("pack")));
  ASSERT_TRUE(lib.rec.WaitFor(kScanComplete));
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsScanning(); }));
  ASSERT_EQ(lib.Int("SELECT COUNT(*) FROM samples"), 3);

  // A second service on the same database with no SetAnalysisEngine call, so it analyses with its
  // own engine.
  auto fresh = NewService(lib.db.get());
  fresh->SetEmitter(lib.rec.Emit());
  // Drops the scan's events so that Last sees only this run's progress.
  lib.rec.Clear();
  // For this scope, PATH names an empty folder, so no external converter is found.
  mt::testing::ScopedEnv path("PATH", lib.tmp.MakeDir("no-converters"));
  ASSERT_TRUE(fresh->AnalyzePending());
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  auto done = Last(lib, kAnalysisProgress);
  EXPECT_EQ(done["processed"], 3);
  // Only broken.wav counts as failed; song.m4a is processed and stored as unsupported.
  EXPECT_EQ(done["failed"], 1);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE name='song.m4a' AND format='unsupported'"), 1);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE name='broken.wav' AND format='unknown'"), 1);
  // The tone gets a current embedding and a duration near its 0.5 seconds.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE name='tone.wav' AND embedding_version=2 AND duration > 0.4"),
            1);

  // Waits for the first run to clear its flag before starting a second run on the same service.
  ASSERT_TRUE(Eventually([&] { return !fresh->IsAnalyzing(); }));
  lib.rec.Clear();
  ASSERT_TRUE(fresh->AnalyzePending());
  ASSERT_TRUE(lib.rec.WaitFor(kAnalysisComplete));
  // Nothing is pending: both the unsupported and the unknown file were stored once and are not
  // offered again.
  EXPECT_EQ(Last(lib, kAnalysisProgress)["processed"], 0);
}

TEST(EmbeddingRun, RecomputesOutdatedVectorsAndMarksFailuresCurrent) {
  Library lib;
  // Already analysed and tagged, with a stale 4-byte embedding at version 0, so only the embedding
  // recompute applies.
  AddRows(lib, 3, "UPDATE samples SET analyzed_at=1, ai_tagged_at=1, embedding=X'01020304', embedding_version=0");
  AnalysisEngine engine;
  engine.Embedding = [](const std::string& path) -> Result<std::vector<float>> {
    if (path.ends_with("Sample 1.wav")) return Fail("decode failed");
    // A full-size vector of kEmbeddingSize floats.
    return std::vector<float>(analysis::kEmbeddingSize, 0.5f);
  };
  lib.svc->SetAnalysisEngine(engine);
  Probe probe;
  probe.Attach(lib);
  ASSERT_TRUE(lib.svc->RecomputeEmbeddings());
  ASSERT_TRUE(lib.rec.WaitFor(kEmbeddingComplete));
  ASSERT_TRUE(Eventually([&] { return !lib.svc->IsAnalyzing(); }));
  EXPECT_EQ(probe.Lines("library:embedding"),
            (std::vector<std::string>{"library:embedding-progress running A", "library:embedding-progress done A",
                                      "library:embedding-complete A"}));
  auto done = Last(lib, kEmbeddingProgress);
  EXPECT_EQ(done["total"], 3);
  EXPECT_EQ(done["processed"], 3);
  EXPECT_EQ(done["failed"], 1);
  // All three are current, including the failed Sample 1, so a failure is not retried on later
  // runs.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE embedding_version=2"), 3);
  // The failed row keeps its old bytes.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE name='Sample 1.wav' AND embedding=X'01020304'"), 1);
  // Only the two successes store a new vector, 192 bytes instead of the old 4.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE length(embedding)=192"), 2);
  // No tag pass runs, since every row already has ai_tagged_at set.
  EXPECT_EQ(lib.rec.Count(kTagProgress), 0);
}

TEST(EmbeddingRun, AFailedSaveEndsTheRunWithItsError) {
  Library lib;
  AddRows(lib, 300, "UPDATE samples SET analyzed_at=1, ai_tagged_at=1, embedding_version=0");
  // Every update of embedding_version aborts, so the first save of a page fails.
  ASSERT_TRUE(
      lib.Exec("CREATE TRIGGER no_save BEFORE UPDATE OF embedding_version ON samples "
               "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  std::atomic<int> calls{0};
  AnalysisEngine engine;
  engine.Embedding = [&](const std::string&) -> Result<std::vector<float>> {
    ++calls;
    return std::vector<float>(analysis::kEmbeddingSize, 0.5f);
  };
  lib.svc->SetAnalysisEngine(engine);
  ASSERT_TRUE(lib.svc->RecomputeEmbeddings());
  ASSERT_TRUE(lib.rec.WaitFor(kEmbeddingComplete));
  auto done = Last(lib, kEmbeddingProgress);
  EXPECT_NE(done["error"].get<std::string>().find("disk is full"), std::string::npos) << done;
  EXPECT_EQ(done["total"], 300);
  // The run stopped at the failed save instead of going on to compute vectors for the remaining
  // rows.
  EXPECT_LT(calls.load(), 256);
  // Nothing was saved, so all 300 rows still need a new embedding.
  EXPECT_EQ(*lib.svc->CountPendingEmbedding(), 300);
}

}  // namespace
}  // namespace mt::library
