// The whole analysis on rendered music of known key and tempo, and on its
// codec round trips.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "base/sync.h"
#include "services/analysis/energy.h"
#include "services/analysis/features.h"
#include "services/analysis/mix_report.h"
#include "services/analysis/quality_estimate.h"
#include "services/analysis/rendered_fixtures.h"
#include "services/analysis/spectrogram.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

// Fixtures whose codec round trips are checked as well.
const std::vector<std::string> kRoundTrip = {"key_c_major", "key_e_minor", "tempo_124", "tempo_172"};

// Renders every fixture once per test run, a few at a time, and encodes the
// round-trip subset.
const std::map<std::string, std::string>& Rendered() {
  // A function-local static, so the rendering runs once per process, and C++ makes any concurrent
  // first callers wait for it to finish.
  static const std::map<std::string, std::string> files = [] {
    const std::string dir = rendered::CacheDir();
    // At most three render or encode jobs do their work at once; the rest wait for a permit on
    // their own threads.
    sync::Semaphore slots(3);
    std::map<std::string, std::future<Result<std::string>>> jobs;
    // slots is captured by reference; jobs is declared after it and destroyed first, and futures
    // from std::async wait in their destructors, so no task outlives the semaphore.
    auto start = [&](const std::string& name, std::function<Result<std::string>()> make) {
      jobs[name] = std::async(std::launch::async, [&slots, make] {
        auto permit = slots.AcquirePermit(Background());
        return make();
      });
    };
    // dir and the fixture are copied into each closure because the jobs run after this loop has
    // moved on.
    for (const auto& k : rendered::KeyFixtures()) start(k.name, [dir, k] { return rendered::KeyWav(dir, k); });
    for (const auto& t : rendered::TempoFixtures()) start(t.name, [dir, t] { return rendered::TempoWav(dir, t); });
    std::map<std::string, std::string> out;
    // A render that fails is reported as a test failure and left out of the map, so FixturePath
    // later returns "" for it.
    for (auto& [name, job] : jobs) {
      auto r = job.get();
      if (!r) {
        ADD_FAILURE() << name << ": " << r.error().Message();
        continue;
      }
      out[name] = *r;
    }
    std::map<std::string, std::future<Result<std::string>>> encodes;
    // Only round-trip fixtures that rendered are encoded; each job is keyed by the fixture name
    // plus the extension, which is also the name FixturePath is asked for.
    for (const std::string& name : kRoundTrip) {
      if (!out.count(name)) continue;
      for (const std::string& ext : rendered::CodecExtensions()) {
        const std::string wav = out[name];
        // The encodes are added to the same jobs map, and the loop below collects them.
        start(name + ext, [wav, ext] { return rendered::Encode(wav, ext); });
      }
    }
    for (auto& [name, job] : jobs) {
      // Renders collected by the first loop are already in out, so this loop takes only the new
      // encode results.
      if (out.count(name)) continue;
      auto r = job.get();
      if (!r) {
        ADD_FAILURE() << name << ": " << r.error().Message();
        continue;
      }
      out[name] = *r;
    }
    return out;
  }();
  return files;
}

std::string FixturePath(const std::string& name) {
  auto it = Rendered().find(name);
  // An unknown or failed fixture gives "", which makes the analysis of that path fail in the
  // tests.
  return it == Rendered().end() ? "" : it->second;
}

// Each file is analysed once per test process.
Features MustAnalyze(const std::string& path) {
  // Features are cached by path, so a file shared by several tests is analysed only once; a failed
  // analysis is not cached and returns default Features, so the expectations that follow fail
  // visibly.
  static std::map<std::string, Features> done;
  if (auto it = done.find(path); it != done.end()) return it->second;
  auto f = Analyze(path);
  EXPECT_TRUE(f.has_value()) << path << ": " << (f ? "" : f.error().Message());
  if (!f) return Features{};
  return done[path] = *f;
}

TEST(RenderedMusic, ChordProgressionsGiveTheirKey) {
  for (const auto& k : rendered::KeyFixtures()) {
    Features f = MustAnalyze(FixturePath(k.name));
    EXPECT_EQ(f.Key, k.key) << k.name;
    EXPECT_EQ(f.Scale, k.minor ? "minor" : "major") << k.name;
    EXPECT_GT(f.KeyConf, 0) << k.name;
  }
}

TEST(RenderedMusic, DrumPatternsGiveTheirTempo) {
  for (const auto& t : rendered::TempoFixtures()) {
    Features f = MustAnalyze(FixturePath(t.name));
    // Each rendered tempo must be recovered within 1 BPM.
    EXPECT_NEAR(f.BPM, t.bpm, 1.0) << t.name;
  }
}

TEST(RenderedMusic, LongTrackIsNotSnappedToItsCutOffLength) {
  // 174 BPM over 94 s of stereo: only the first 90 s are decoded, whose
  // 256-beat grid tempo (about 169.5) lies within the snap distance.
  Features f = MustAnalyze(FixturePath("tempo_174_long"));
  // The 3-second margin shows that the decoded length is shorter than the full file, so the
  // cut-off actually took effect.
  EXPECT_LT(f.Duration, f.TotalDuration - 3);
  EXPECT_NEAR(f.BPM, 174, 1.0);
}

TEST(RenderedMusic, CodecRoundTripsAgree) {
  for (const std::string& name : kRoundTrip) {
    Features wav = MustAnalyze(FixturePath(name));
    for (const std::string& ext : rendered::CodecExtensions()) {
      const std::string path = FixturePath(name + ext);
      ASSERT_FALSE(path.empty()) << name << ext;
      Features f = MustAnalyze(path);
      // Key and scale are compared as one string so that a failure message shows both.
      EXPECT_EQ(f.Key + " " + f.Scale, wav.Key + " " + wav.Scale) << name << ext;
      EXPECT_NEAR(f.BPM, wav.BPM, 1.5) << name << ext;
      // Brightness may differ from the wav's by at most 15 percent of the wav's value.
      EXPECT_NEAR(f.Brightness, wav.Brightness, 0.15 * wav.Brightness) << name << ext;
      // The similarity vector still finds its own source nearest among
      // all the rendered originals.
      ASSERT_EQ(f.Embedding.size(), 48u);
      std::string nearest;
      // Finds the nearest neighbour by squared Euclidean distance over the 48 components; starting
      // at 1e300 lets the first candidate always become the best.
      double best = 1e300;
      for (const std::string& other : kRoundTrip) {
        // The source's own features are reused rather than looked up again.
        Features o = other == name ? wav : MustAnalyze(FixturePath(other));
        double dist = 0;
        for (size_t i = 0; i < 48; ++i) dist += (f.Embedding[i] - o.Embedding[i]) * (f.Embedding[i] - o.Embedding[i]);
        if (dist < best) {
          best = dist;
          nearest = other;
        }
      }
      EXPECT_EQ(nearest, name) << ext;
    }
  }
}

// Checks shape rules on each analysis output: the wav format, embedding values within [-1, 1],
// preview offset and cues within the duration, energy from 1 to 10, a 1024 × 512 spectrogram grid
// and a ten-band mix report.
TEST(RenderedMusic, EveryAnalysisHasItsShape) {
  for (const char* name : {"key_g_major", "tempo_128", "tempo_174_long"}) {
    const std::string path = FixturePath(name);
    auto track = AnalyzeTrack(path);
    ASSERT_TRUE(track.has_value()) << name;
    const Features& f = track->features;
    EXPECT_EQ(f.SampleRate, 44100);
    EXPECT_EQ(f.Channels, 2);
    EXPECT_EQ(f.Format, "wav");
    ASSERT_EQ(f.Embedding.size(), 48u);
    for (float v : f.Embedding) {
      EXPECT_GE(v, -1);
      EXPECT_LE(v, 1);
    }
    auto embedding = Embedding(path);
    ASSERT_TRUE(embedding.has_value());
    // The standalone embedding must equal the one inside the full track analysis.
    EXPECT_EQ(*embedding, f.Embedding) << name;
    EXPECT_GE(track->PreviewOffset, 0);
    EXPECT_LE(track->PreviewOffset, f.Duration);
    for (const Cue& c : track->Cues) {
      EXPECT_GE(c.Position, 0);
      EXPECT_LE(c.Position, f.Duration);
    }
    Energy e = EnergyScore(&f);
    EXPECT_GE(e.Level, 1);
    EXPECT_LE(e.Level, 10);

    auto grid = ComputeSpectrogram(path, 0, 0, 0);
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->Db.size(), size_t(1024 * 512));
    QualityEstimate q = EstimateQuality(&*grid, path);
    EXPECT_FALSE(q.Quality.empty());

    auto mix = AnalyzeMix(path);
    ASSERT_TRUE(mix.has_value()) << name << ": " << mix.error().Message();
    EXPECT_EQ(mix->Bands.size(), 10u);
    EXPECT_TRUE(mix->MonoFoldDownDBFS.has_value());
  }
}

TEST(RenderedMusic, UndecodableFileFailsUnchanged) {
  // Both the extension and the content are not audio; AnalyzeTrack must fail with the same message
  // as Analyze.
  const std::string path = testfx::FixtureDir().WriteFile("broken.xyz", "not audio");
  auto a = Analyze(path);
  ASSERT_FALSE(a.has_value());
  auto t = AnalyzeTrack(path);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().Message(), a.error().Message());
  EXPECT_FALSE(Embedding(path).has_value());
}

}  // namespace
}  // namespace mt::analysis
