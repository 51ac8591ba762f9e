/*
 * Tests the sample work queues for analysis, embedding, name enrichment and bitrate backfill. It
 * checks how each batch writer moves samples out of or back into the queues, that a batch with one
 * failing element changes nothing, and that each page query avoids a full scan of samples. The
 * Library fixture supplies Add, Exec and Plan, and Row reads one SQL expression of one sample as
 * text.
 */
#include <gtest/gtest.h>

#include "services/db/query_fixture.h"

namespace mt::db {
namespace {

using testsupport::FullScanOfSamples;

class WorkQueues : public testsupport::Library {
 protected:
  std::string Row(int64_t id, const std::string& cols) {
    auto lease = db->reader();
    auto rows = testsupport::QueryTexts(**lease, "SELECT " + cols + " FROM samples WHERE id = " + std::to_string(id));
    return rows.empty() ? "<none>" : rows.front();
  }
  AnalysisResult Result(const std::string& key, double bpm) {
    AnalysisResult r;
    r.Duration = 1.5;
    r.SampleRate = 44100;
    r.Channels = 2;
    r.BitDepth = 24;
    r.Format = "wav";
    r.Bitrate = 1411;
    r.Key = key;
    r.Scale = "minor";
    r.KeyConf = 0.8;
    r.BPM = bpm;
    r.BPMConf = 0.7;
    r.IsLoop = true;
    // 48 floats of 1.0, stored as a blob of 48 x 4 = 192 bytes.
    r.Embedding = std::vector<float>(48, 1.0f);
    r.Meta.Artist = "Art";
    return r;
  }
};

TEST_F(WorkQueues, AnalysisKeepsWhatTheNameDecided) {
  int64_t named = Add("a.wav"), plain = Add("b.wav"), pending = Add("c.wav");
  EXPECT_EQ(db->CountPendingEnrichment().value(), 3);
  std::vector<NameEnrichment> names = {
      {named, "F#", "", 0.9, true, 128, 1.0, true},
      {plain, "", "", 0, false, 0, 0, false},
  };
  ASSERT_TRUE(db->SaveNameEnrichmentBatch(names));
  // A key and tempo taken from the name are stored with source "name", and the empty scale is
  // stored as NULL.
  EXPECT_EQ(Row(named, "musical_key || '|' || quote(scale) || '|' || key_source || '|' || bpm || '|' || bpm_source"),
            "F#|NULL|name|128.0|name");
  // With neither found, both sources become "dsp", so this sample also leaves the enrichment queue
  // and only the pending one remains.
  EXPECT_EQ(Row(plain, "quote(musical_key) || '|' || key_source || '|' || bpm_source"), "NULL|dsp|dsp");
  auto enrich = db->PendingEnrichment(0).value();
  ASSERT_EQ(enrich.size(), 1u);
  EXPECT_EQ(enrich[0].ID, pending);

  EXPECT_EQ(db->CountPendingAnalysis().value(), 3);
  AnalysisResult a = Result("A", 90), b = Result("", 100);
  b.Bitrate = 0;
  b.Embedding.clear();
  std::vector<AnalysisSave> batch = {{named, &a}, {plain, &b}};
  ASSERT_TRUE(db->SaveAnalysisBatch(batch));
  // The analysis keeps the key, key confidence and tempo that the name decided rather than A and
  // 90, and leaves scale NULL; the stored embedding version reads 2.
  EXPECT_EQ(Row(named, "musical_key || '|' || quote(scale) || '|' || key_conf || '|' || bpm || '|' || key_source || "
                       "'|' || bpm_source || '|' || length(embedding) || '|' || embedding_version || '|' || artist"),
            "F#|NULL|0.9|128.0|name|name|192|2|Art");
  EXPECT_EQ(Row(named, "hex(substr(embedding, 1, 4))"), "0000803F");
  // Without a name decision the analysed tempo and scale are kept, while the empty key, empty
  // vector, zero bitrate and missing album are stored as NULL, with embedding version 0.
  EXPECT_EQ(Row(plain, "quote(musical_key) || '|' || scale || '|' || bpm || '|' || key_source || '|' || "
                       "quote(embedding) || '|' || embedding_version || '|' || quote(bitrate) || '|' || quote(album)"),
            "NULL|minor|100.0|dsp|NULL|0|NULL|NULL");
  // Both elements of one batch share a single analyzed_at value.
  EXPECT_EQ(Row(named, "analyzed_at = (SELECT analyzed_at FROM samples WHERE id = " + std::to_string(plain) + ")"), "1");

  auto analysis = db->PendingAnalysis(-1).value();
  EXPECT_EQ(analysis.IDs, (std::vector<int64_t>{pending}));
  EXPECT_EQ(analysis.Paths, (std::vector<std::string>{"/lib/c.wav"}));
  // Version 0 keeps plain in the embedding queue, and its NULL bitrate keeps it in the backfill
  // queue.
  EXPECT_EQ(db->PendingEmbedding(0).value().IDs, (std::vector<int64_t>{plain}));
  EXPECT_EQ(db->PendingBitrateBackfill(0).value().IDs, (std::vector<int64_t>{plain}));

  // The unusable vector is marked current; the bitrate probe failed.
  ASSERT_TRUE(db->MarkEmbeddingCurrent(plain));
  EXPECT_EQ(db->CountPendingEmbedding().value(), 0);
  // A failed probe stores bitrate 0, which is not NULL, so the sample leaves the queue; duration 0
  // keeps the stored 1.5, while the next save's positive 2.25 replaces it.
  std::vector<BitrateBackfill> rates = {{plain, 0, 0}};
  ASSERT_TRUE(db->SaveBitrateBackfillBatch(rates));
  EXPECT_EQ(Row(plain, "bitrate || '|' || duration"), "0|1.5");
  rates = {{plain, 320, 2.25}};
  ASSERT_TRUE(db->SaveBitrateBackfillBatch(rates));
  EXPECT_EQ(Row(plain, "bitrate || '|' || duration"), "320|2.25");
  EXPECT_EQ(db->CountPendingBitrateBackfill().value(), 0);

  // A single save of an empty vector puts the sample back in the queue.
  ASSERT_TRUE(db->SaveEmbedding(named, {}));
  EXPECT_EQ(db->PendingEmbedding(0).value().IDs, (std::vector<int64_t>{named}));
  std::vector<EmbeddingSave> vecs = {{named, std::vector<float>(48, 0.5f)}};
  ASSERT_TRUE(db->SaveEmbeddingBatch(vecs));
  EXPECT_EQ(db->CountPendingEmbedding().value(), 0);
}

// The trigger aborts any update of b. Each of the four batch writers must then report the
// trigger's message and leave a's row as it was, so every batch is all or nothing.
TEST_F(WorkQueues, FailingElementLeavesTheBatchUndone) {
  int64_t a = Add("a.wav");
  int64_t b = Add("b.wav");
  Exec("CREATE TRIGGER refuse BEFORE UPDATE ON samples WHEN NEW.id = " + std::to_string(b) +
       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  AnalysisResult r = Result("A", 90);
  std::vector<AnalysisSave> analysis = {{a, &r}, {b, &r}};
  std::vector<EmbeddingSave> vecs = {{a, std::vector<float>(48, 1.0f)}, {b, {}}};
  std::vector<NameEnrichment> names = {{a, "C", "major", 1, true, 0, 0, false}, {b, "", "", 0, false, 0, 0, false}};
  std::vector<BitrateBackfill> rates = {{a, 128, 1}, {b, 128, 1}};
  const std::string before = Row(a, "quote(analyzed_at) || quote(embedding) || quote(key_source) || quote(bitrate)");
  for (auto r2 : {db->SaveAnalysisBatch(analysis), db->SaveEmbeddingBatch(vecs), db->SaveNameEnrichmentBatch(names),
                  db->SaveBitrateBackfillBatch(rates)}) {
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().Message(), "refused");
  }
  EXPECT_EQ(Row(a, "quote(analyzed_at) || quote(embedding) || quote(key_source) || quote(bitrate)"), before);
  // emb() reports size 0, so the aborted embedding batch left nothing there either.
  EXPECT_EQ(db->emb().Size(), 0u);
}

// The strings repeat the page queries of work_queues.cpp with the default limits written in, so
// they must change together with them.
TEST_F(WorkQueues, PagesUseTheirIndexes) {
  const char* pages[] = {
      "SELECT id, path FROM samples WHERE analyzed_at IS NULL ORDER BY id LIMIT 500",
      "SELECT id, path FROM samples WHERE analyzed_at IS NOT NULL AND embedding_version < 2 ORDER BY +id LIMIT 500",
      "SELECT id, path FROM samples WHERE analyzed_at IS NOT NULL AND bitrate IS NULL ORDER BY id LIMIT 1000",
      "SELECT id, name, COALESCE(rel_path,'') FROM samples WHERE ((key_source IS NULL) = 1 OR "
      "((key_source IS NULL) = 0 AND (bpm_source IS NULL) = 1)) ORDER BY rel_path, id LIMIT 5000",
  };
  for (const char* sql : pages) {
    auto plan = Plan(sql);
    EXPECT_FALSE(FullScanOfSamples(plan)) << sql << ": " << ::testing::PrintToString(plan);
  }
}

}  // namespace
}  // namespace mt::db
