// Searches by sound through the service, on files made by sox and analysed
// for real: similarity from a stored sample and from an outside file, and
// track matching with its candidate filters.
#include "services/library/match_track.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/json.h"
#include "services/ai/tagger.h"
#include "services/analysis/features.h"
#include "services/analysis/key_notation.h"
#include "services/db/float_blob.h"
#include "services/library/test_support.h"

namespace mt::library {
namespace {

using testsupport::Library;

// sox with `args` after the output file: "-n" synthesis or a source file.
void SoxMake(const std::vector<std::string>& input, const std::string& out, const std::vector<std::string>& effects) {
  // The argv is "sox", then the inputs, then the output, then the effects. A failed run fails the
  // calling test and shows sox's stderr or the run error.
  process::Command cmd;
  cmd.argv = {"sox"};
  cmd.argv.insert(cmd.argv.end(), input.begin(), input.end());
  cmd.argv.push_back(out);
  cmd.argv.insert(cmd.argv.end(), effects.begin(), effects.end());
  auto r = process::Run(Background(), cmd);
  ASSERT_TRUE(r && r->Success()) << out << ": " << (r ? r->stderr_text : r.error().Message());
}

// Each test starts from four sox-made files in one folder, each stored as a sample with its real
// analysis. `ids` maps each file name to its sample ID.
class SoundSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.db);
    lib.tmp.MakeDir("samples");
    // The folder row must exist before the samples that refer to it are stored.
    folder = lib.db->UpsertFolder(dir()).value();
    // A C major chord, its copy a little quieter, and two other sounds.
    SoxMake({"-n", "-r", "44100", "-c", "1", "-b", "16"}, dir() + "/chord.wav",
            {"synth", "2", "sine", "261.63", "sine", "329.63", "sine", "392.00", "remix", "-", "gain", "-6"});
    // Made from chord.wav, so it must follow that file's creation.
    SoxMake({dir() + "/chord.wav"}, dir() + "/chord_quiet.wav", {"gain", "-1"});
    SoxMake({"-n", "-r", "44100", "-c", "1", "-b", "16"}, dir() + "/noise.wav", {"synth", "2", "whitenoise", "gain", "-9"});
    SoxMake({"-n", "-r", "44100", "-c", "1", "-b", "16"}, dir() + "/kick.wav",
            {"synth", "0.4", "sine", "120-40", "fade", "0", "0.4", "0.35"});
    // An ASSERT inside SoxMake only returns from that helper. This check stops SetUp before it
    // stores files that may not exist.
    if (HasFatalFailure()) return;
    for (const char* name : {"chord.wav", "chord_quiet.wav", "noise.wav", "kick.wav"}) ids[name] = Store(name);
  }

  std::string dir() const { return lib.tmp.Join("samples"); }

  // Stores the file as a sample of the folder with its real analysis.
  int64_t Store(const std::string& name) {
    db::Sample s;
    s.Path = dir() + "/" + name;
    s.FolderID = folder;
    s.Name = name;
    s.Ext = ".wav";
    s.Size = 1;
    s.MTime = 1;
    s.Hash = "h-" + name;
    EXPECT_TRUE(lib.db->UpsertSample(s));
    auto f = analysis::Analyze(s.Path);
    EXPECT_TRUE(f) << name;
    // When analysis fails, 0 is returned after the failed expectation, and the test goes on with
    // that ID.
    if (!f) return 0;
    db::AnalysisResult r;
    r.Duration = f->TotalDuration;
    r.SampleRate = f->SampleRate;
    r.Channels = f->Channels;
    r.BitDepth = f->BitDepth;
    r.Format = f->Format;
    r.Key = f->Key;
    r.Scale = f->Scale;
    r.KeyConf = f->KeyConf;
    r.BPM = f->BPM;
    r.BPMConf = f->BPMConf;
    r.Brightness = f->Brightness;
    r.RMS = f->RMS;
    r.ZCR = f->ZCR;
    r.Attack = f->Attack;
    r.IsLoop = f->IsLoop;
    r.Embedding = f->Embedding;
    // The save holds a pointer to `r`, which lives until the end of this function.
    db::AnalysisSave save{s.ID, &r};
    EXPECT_TRUE(lib.db->SaveAnalysisBatch(std::span(&save, 1)));
    return s.ID;
  }

  // A track row with the embedding of `file`, its key and tempo set.
  int64_t StoreTrack(const std::string& file, const std::string& key, const std::string& scale, double bpm) {
    // Only the embedding comes from the file. Key, scale and tempo are the caller's, so a test
    // decides which tracks pass the key and tempo filters.
    auto emb = analysis::Embedding(file);
    EXPECT_TRUE(emb);
    auto lease = lib.db->writer();
    EXPECT_TRUE(lease);
    // INSERT OR IGNORE lets every call share one '/tracks' folder row.
    EXPECT_TRUE((*lease)->Exec("INSERT OR IGNORE INTO track_folders(path, added_at) VALUES('/tracks', 1)"));
    auto st = (*lease)->Prepare(
        "INSERT INTO tracks(path, folder_id, name, ext, size, mtime, musical_key, scale, bpm, embedding, "
        "embedding_version, analyzed_at) VALUES(?, (SELECT id FROM track_folders WHERE path = '/tracks'), ?, '.wav', "
        "1, 1, ?, ?, ?, ?, 2, 1) RETURNING id");
    EXPECT_TRUE(st);
    // Tracks are named t1.wav, t2.wav and so on, in call order; a later test relies on the first
    // being t1.wav.
    std::string name = "t" + std::to_string(++tracks) + ".wav";
    st->Bind(1, "/tracks/" + name).Bind(2, name).Bind(3, key).Bind(4, scale).Bind(5, bpm);
    auto blob = db::EncodeFloat32s(*emb);
    st->BindBlob(6, blob);
    auto row = st->Step();
    EXPECT_TRUE(row && *row);
    // The new track's ID, read from the RETURNING clause.
    int64_t id = st->Int(0);
    lib.db->markTrackEmbeddingsDirty();
    return id;
  }

  void SetKeyOfAll(const std::string& key, const std::string& scale) {
    // Every sample gets the given key, so the key filter sees the test's keys and not the detected
    // ones.
    ASSERT_TRUE(lib.Exec("UPDATE samples SET musical_key = '" + key + "', scale = '" + scale + "'"));
  }

  static std::vector<std::string> Names(const std::vector<db::SimilarResult>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.S.Name);
    return out;
  }

  // A key (with scale) that does not mix with any of `keys`.
  static analysis::KeyScale Outsider(const std::vector<analysis::KeyScale>& keys) {
    // Walks the 24 key and scale pairs, pitch class 0 upward with major before minor, and returns
    // the first one not in `keys`. It returns an empty KeyScale when all 24 are present.
    for (int pc = 0; pc < 12; ++pc) {
      for (const char* scale : {"major", "minor"}) {
        analysis::KeyScale k{analysis::pitchClassName(pc), scale};
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) return k;
      }
    }
    return {};
  }

  Library lib;
  int64_t folder = 0;
  int tracks = 0;
  std::map<std::string, int64_t> ids;
};

TEST_F(SoundSearch, NearestToASampleIsItsQuieterCopyRankedWithEqualWeights) {
  // The stored chord is itself a sample, so the search excludes it and the other three remain.
  auto hits = lib.svc->Similar(ids["chord.wav"], 0);
  ASSERT_TRUE(hits) << hits.error().Message();
  ASSERT_EQ(hits->size(), 3u);  // k 0 is 20 at most; the sample itself is left out
  EXPECT_EQ(hits->front().S.Name, "chord_quiet.wav");
  for (size_t i = 0; i < hits->size(); ++i) {
    // Each score is 1 minus its distance, and the distances do not decrease down the list.
    EXPECT_DOUBLE_EQ((*hits)[i].Score, 1 - (*hits)[i].Distance);
    if (i > 0) {
      EXPECT_LE((*hits)[i - 1].Distance, (*hits)[i].Distance);
    }
  }
  db::SimilarOpts ones;
  // Weights of 1 on all three parts must give the same order as the plain search.
  ones.TimbreWeight = ones.RhythmWeight = ones.PitchWeight = 1;
  auto weighted = lib.svc->SimilarWeighted(ids["chord.wav"], ones);
  ASSERT_TRUE(weighted);
  EXPECT_EQ(Names(*weighted), Names(*hits));
}

TEST_F(SoundSearch, NearestToAnOutsideFileIsTheSameSound) {
  const std::string outside = lib.tmp.Join("elsewhere/chord_copy.wav");
  (void)files::MkdirAll(paths::Dir(outside), 0755);
  // The outside copy lies outside the library folder and is 2 dB quieter than chord.wav.
  SoxMake({dir() + "/chord.wav"}, outside, {"gain", "-2"});
  db::SimilarOpts opts;
  opts.K = 2;
  auto hits = lib.svc->SimilarToFile(outside, opts);
  ASSERT_TRUE(hits) << hits.error().Message();
  auto names = Names(*hits);
  // Sorted because the order between the two chord samples is not asserted, only that these two
  // are nearest.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"chord.wav", "chord_quiet.wav"}));
}

TEST_F(SoundSearch, EmptyPathFailsBeforeAnalysisAndAnalysisFailuresAreWrapped) {
  auto a = lib.svc->SimilarToFile("", {});
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Message(), "empty path");
  auto b = lib.svc->MatchTrack("", {});
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(), "empty path");
  const std::string missing = lib.tmp.Join("missing.wav");
  auto c = lib.svc->MatchTrack(missing, {});
  ASSERT_FALSE(c);
  // The wrapped message starts with "analyze", the quoted path and a colon.
  EXPECT_TRUE(c.error().Message().starts_with("analyze \"" + missing + "\": ")) << c.error().Message();
}

TEST_F(SoundSearch, MatchWithoutFiltersRanksTheWholeLibraryAndOmitsTracksAndTags) {
  MatchOpts opts;
  opts.UseCategoryFilter = true;  // no tagger: no tags, so no restriction
  // No tagger is set, so there are no tags, and the category filter restricts nothing.
  auto res = lib.svc->MatchTrack(dir() + "/chord.wav", opts);
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(res->Analysis.Name, "chord.wav");
  EXPECT_GT(res->Analysis.Duration, 1.9);
  EXPECT_FALSE(res->Analysis.Tags);
  ASSERT_TRUE(res->Samples);
  EXPECT_EQ(res->Samples->size(), 4u);
  // Unlike Similar, the match does not leave out a stored copy of the dropped file, so chord.wav
  // ranks first among all four.
  EXPECT_EQ(res->Samples->front().S.Name, "chord.wav");
  EXPECT_FALSE(res->Tracks);
  json::Writer w;
  w.Value(*res);
  auto j = nlohmann::json::parse(w.Take());
  EXPECT_FALSE(j.contains("tracks"));
  // The writer leaves out the absent tracks list and the absent tags.
  EXPECT_FALSE(j["analysis"].contains("tags"));
  EXPECT_TRUE(j.contains("samples"));
}

TEST_F(SoundSearch, KeyFilterKeepsOnlyCompatibleKeysAndMayLeaveNothing) {
  // A first match with no filters only reads the analysis of the chord.
  auto probe = lib.svc->MatchTrack(dir() + "/chord.wav", {});
  ASSERT_TRUE(probe);
  const auto& a = probe->Analysis;
  ASSERT_FALSE(a.Key.empty()) << "no key found in a C major chord";
  ASSERT_TRUE(a.CompatibleKeys);
  EXPECT_EQ(*a.CompatibleKeys, analysis::CompatibleKeys(a.Key, a.Scale));

  MatchOpts opts;
  opts.UseKeyFilter = true;
  auto outsider = Outsider(*a.CompatibleKeys);
  // Every stored sample gets a key outside the compatible set, so the key filter admits none.
  SetKeyOfAll(outsider.Key, outsider.Scale);
  auto none = lib.svc->MatchTrack(dir() + "/chord.wav", opts);
  ASSERT_TRUE(none);
  ASSERT_TRUE(none->Samples);
  EXPECT_TRUE(none->Samples->empty());  // no candidate is not "every sample"

  // Only noise.wav gets a compatible key. It becomes the sole candidate, though its sound is far
  // from the chord.
  const auto& fits = a.CompatibleKeys->back();
  ASSERT_TRUE(lib.Exec("UPDATE samples SET musical_key = '" + fits.Key + "', scale = '" + fits.Scale +
                       "' WHERE name = 'noise.wav'"));
  auto one = lib.svc->MatchTrack(dir() + "/chord.wav", opts);
  ASSERT_TRUE(one);
  EXPECT_EQ(Names(*one->Samples), std::vector<std::string>{"noise.wav"});
}

TEST_F(SoundSearch, CategoryFilterUsesTheTaggersTagsForSamplesOnly) {
  struct NoProvider : ai::KeySource {
    std::string ActiveProvider() const override { return ""; }
    std::string ResolveKey(std::string_view) const override { return ""; }
    std::string ResolveModel(std::string_view) const override { return ""; }
    std::string ResolveAgentModel(std::string_view) const override { return ""; }
  } keys;
  ai::Tagger tagger(keys, [](const Context&, const std::string&) { return false; });
  // The keyword tagger proposes "kick" for kick.wav from its name.
  lib.svc->SetTagger(&tagger);  // keyword tags from the name: "kick"
  // Only noise.wav carries the tag "kick" in the library. The category filter therefore keeps it
  // alone, although kick.wav is also stored.
  ASSERT_TRUE(lib.db->TagSampleByName(ids["noise.wav"], "kick", "instrument", 1, "user"));
  // One track, stored without any tag.
  StoreTrack(dir() + "/chord.wav", "C", "major", 120);

  MatchOpts opts;
  opts.UseCategoryFilter = true;
  auto samples = lib.svc->MatchTrack(dir() + "/kick.wav", opts);
  ASSERT_TRUE(samples) << samples.error().Message();
  ASSERT_TRUE(samples->Analysis.Tags);
  const auto& tags = *samples->Analysis.Tags;
  EXPECT_NE(std::find(tags.begin(), tags.end(), "kick"), tags.end());
  EXPECT_EQ(Names(*samples->Samples), std::vector<std::string>{"noise.wav"});

  opts.Target = "tracks";
  // The same options with target "tracks" ignore the category, so the untagged track still counts.
  auto tracks = lib.svc->MatchTrack(dir() + "/kick.wav", opts);
  ASSERT_TRUE(tracks) << tracks.error().Message();
  EXPECT_FALSE(tracks->Samples);
  ASSERT_TRUE(tracks->Tracks);
  ASSERT_EQ(tracks->Tracks->size(), 1u);  // the track carries no tag and still counts
  EXPECT_EQ(tracks->Tracks->front().T.Name, "t1.wav");
  // Cleared before `tagger` and `keys` go out of scope at the end of the body.
  lib.svc->SetTagger(nullptr);
}

TEST_F(SoundSearch, TrackTargetFiltersByKeyAndTempoAndRanksBySound) {
  auto probe = lib.svc->MatchTrack(dir() + "/chord.wav", {});
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->Analysis.CompatibleKeys);
  const auto fits = probe->Analysis.CompatibleKeys->front();
  const auto outsider = Outsider(*probe->Analysis.CompatibleKeys);
  // `near` and `far` share a compatible key and tempo 120. The third track has the very sound of
  // the chord but an outsider key, so the key filter drops it.
  int64_t near = StoreTrack(dir() + "/chord_quiet.wav", fits.Key, fits.Scale, 120);
  int64_t far = StoreTrack(dir() + "/noise.wav", fits.Key, fits.Scale, 120);
  StoreTrack(dir() + "/chord.wav", outsider.Key, outsider.Scale, 120);

  MatchOpts opts;
  opts.Target = "tracks";
  opts.UseKeyFilter = true;
  auto res = lib.svc->MatchTrack(dir() + "/chord.wav", opts);
  ASSERT_TRUE(res) << res.error().Message();
  ASSERT_TRUE(res->Tracks);
  ASSERT_EQ(res->Tracks->size(), 2u);
  // The ranking within the candidates is by sound: the quieter chord comes before the noise.
  EXPECT_EQ((*res->Tracks)[0].T.ID, near);
  EXPECT_EQ((*res->Tracks)[1].T.ID, far);
  json::Writer w;
  w.Value(*res);
  auto j = nlohmann::json::parse(w.Take());
  EXPECT_FALSE(j.contains("samples"));
  // Each track hit is written as an object whose "track" member holds the id and the key.
  EXPECT_EQ(j["tracks"][0]["track"]["id"], near);
  EXPECT_EQ(j["tracks"][0]["track"]["key"], fits.Key);
}

TEST_F(SoundSearch, TempoFilterKeepsTheHalfAndDoubleTimeWindow) {
  // Clicks every half second: a steady pulse the tempo finder can read.
  const std::string pulse = lib.tmp.Join("pulse.wav");
  // A 0.03 s tone padded by 0.47 s gives one click every 0.5 s, repeated to 16 clicks in 8 s.
  SoxMake({"-n", "-r", "44100", "-c", "1", "-b", "16"}, pulse,
          {"synth", "0.03", "sine", "1000", "pad", "0", "0.47", "repeat", "15"});
  auto probe = lib.svc->MatchTrack(pulse, {});
  ASSERT_TRUE(probe);
  ASSERT_GT(probe->Analysis.BPM, 0) << "no tempo found in a click track";
  const auto window = MatchTempoRange(probe->Analysis.BPM, 0.06);
  // Every sample goes just below the window. Then kick.wav is set just inside the lower edge and
  // noise.wav just inside the upper one. For a found tempo of 120 the window is 56.4 to 254.4, so
  // the values are 55.9, 56.9 and 253.9.
  ASSERT_TRUE(lib.Exec("UPDATE samples SET bpm = " + std::to_string(window.Min - 0.5)));
  ASSERT_TRUE(lib.Exec("UPDATE samples SET bpm = " + std::to_string(window.Min + 0.5) + " WHERE name = 'kick.wav'"));
  ASSERT_TRUE(lib.Exec("UPDATE samples SET bpm = " + std::to_string(window.Max - 0.5) + " WHERE name = 'noise.wav'"));
  MatchOpts opts;
  opts.UseBPMFilter = true;
  auto res = lib.svc->MatchTrack(pulse, opts);
  ASSERT_TRUE(res);
  auto names = Names(*res->Samples);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kick.wav", "noise.wav"}));
}

TEST(MatchCandidates, OnlyTheChosenFiltersWithSomethingToFilterOnRestrict) {
  TrackAnalysis keyed;
  keyed.Key = "A";
  keyed.Scale = "minor";
  keyed.CompatibleKeys = analysis::CompatibleKeys("A", "minor");
  keyed.BPM = 100;
  keyed.Tags = std::vector<std::string>{"kick", "dark"};
  TrackAnalysis bare;  // no key, no tempo, no tagger
  MatchOpts all;
  all.UseKeyFilter = all.UseBPMFilter = all.UseCategoryFilter = true;
  MatchOpts tracks = all;
  tracks.Target = "tracks";

  // Each case holds the analysis by reference, with the expected number of keys, whether a tempo
  // window is set and the expected tags.
  struct Case {
    const char* name;
    const TrackAnalysis& a;
    MatchOpts opts;
    size_t keys;
    bool tempo;
    std::vector<std::string> tags;
  } cases[] = {
      {"every filter on", keyed, all, 4, true, {"kick", "dark"}},
      {"every filter off", keyed, MatchOpts{}, 0, false, {}},
      {"no key, tempo or tags", bare, all, 0, false, {}},
      {"tracks ignore the category", keyed, tracks, 4, true, {}},
  };
  for (const auto& c : cases) {
    auto got = matchCandidates(c.a, c.opts);
    EXPECT_EQ(got.KeyScales.size(), c.keys) << c.name;
    EXPECT_EQ(got.Tempo.has_value(), c.tempo) << c.name;
    EXPECT_EQ(got.Tags, c.tags) << c.name;
  }
  auto got = matchCandidates(keyed, all);
  // The detected key itself comes first among the compatible keys.
  EXPECT_EQ(got.KeyScales.front(), (db::KeyScalePair{"A", "minor"}));
  ASSERT_TRUE(got.Tempo);  // tolerance 0 means 6 %
  // With BPM 100 and tolerance 0, the default 0.06 applies: 0.94 * 100 / 2 = 47 and 1.06 * 200 =
  // 212.
  EXPECT_NEAR(got.Tempo->Min, 47, 1e-9);
  EXPECT_NEAR(got.Tempo->Max, 212, 1e-9);
}

TEST(MatchTempoRange, HalfAndDoubleTimeWithTheTolerance) {
  MatchOpts opts;
  // The default of 0 and the negative value set below both fall back to 0.06.
  EXPECT_DOUBLE_EQ(opts.tolerance(), 0.06);
  auto r120 = MatchTempoRange(120, 0.06);
  EXPECT_NEAR(r120.Min, 56.4, 1e-9);
  EXPECT_NEAR(r120.Max, 254.4, 1e-9);
  opts.BPMTolerancePct = -1;
  EXPECT_DOUBLE_EQ(opts.tolerance(), 0.06);
}

TEST(MatchOptsJSON, SimilarityOptionsAtTheTopLevel) {
  MatchOpts o;
  ASSERT_TRUE(FromJSON(nlohmann::json::parse(R"({"k":5,"timbreWeight":1,"rhythmWeight":0.5,"pitchWeight":null,
      "bpmTolerancePct":0.1,"useKeyFilter":true,"useBpmFilter":true,"useCategoryFilter":false,"target":"tracks"})"),
                       o));
  EXPECT_EQ(o.K, 5);
  EXPECT_EQ(o.RhythmWeight, 0.5);
  // The null pitchWeight leaves the zero value.
  EXPECT_EQ(o.PitchWeight, 0);
  EXPECT_EQ(o.BPMTolerancePct, 0.1);
  EXPECT_TRUE(o.UseKeyFilter && o.UseBPMFilter && !o.UseCategoryFilter);
  EXPECT_EQ(o.Target, "tracks");
  // A string for "k" fails the read, and so does a top-level array.
  EXPECT_FALSE(FromJSON(nlohmann::json::parse(R"({"k":"many"})"), o));
  EXPECT_FALSE(FromJSON(nlohmann::json::parse("[]"), o));
}

}  // namespace
}  // namespace mt::library
