/*
 * Checks the player service's waveform cache. A second identical request is answered from the
 * cache. A new content hash, another variant or another bucket count recomputes and replaces the
 * file's one stored row. Files with no library hash are never stored, track rows use their own
 * table, and bad input gives errors. Each test builds tones through the fixture and inspects the
 * database through QueryInt.
 */
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "services/player/player_fixture_test.h"

namespace mt::player {
namespace {

using testfx::PlayerTest;

class WaveformTest : public PlayerTest {};

TEST_F(WaveformTest, SecondCallReadsTheCacheAndANewHashRecomputes) {
  const std::string path = Tone("kick.wav", {"-r", "44100", "-c", "2", "-b", "16"});
  // The hash given to AddSample becomes part of the cache key, so the stored row is found as
  // "v4:st:" plus that hash.
  AddSample(path, "aaaa");

  auto first = svc->WaveformStereo(path, 300);
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  EXPECT_FALSE(first->Cached);
  EXPECT_EQ(first->Buckets, 300);
  EXPECT_EQ(first->Channels, 2);
  EXPECT_EQ(first->MaxL.size(), 300u);

  auto second = svc->WaveformStereo(path, 300);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->Cached);
  EXPECT_EQ(second->Max, first->Max);
  EXPECT_EQ(second->MinR, first->MinR);
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM waveforms WHERE cache_hash = 'v4:st:aaaa'"), 1);

  AddSample(path, "bbbb");  // the scan saw new content
  auto third = svc->WaveformStereo(path, 300);
  ASSERT_TRUE(third.has_value());
  // Registering the path again with a new hash changes the key, so the old row misses.
  EXPECT_FALSE(third->Cached);
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM waveforms WHERE cache_hash = 'v4:st:bbbb'"), 1);
}

TEST_F(WaveformTest, VariantsAndBucketCountsReplaceTheOneRow) {
  const std::string path = Tone("pad.wav", {"-r", "44100", "-c", "2", "-b", "16"});
  AddSample(path, "h1");
  struct Step {
    bool stereo;
    int buckets;
    bool cached;
  };
  // Trace: stereo with 0 buckets falls back to 1200 and stores; stereo 1200 then hits; mono 1200
  // misses on its different key; mono -5 also means 1200 and hits; stereo 1200 misses because the
  // mono row replaced it; 600 misses on the bucket count and then hits.
  const Step steps[] = {
      {true, 0, false},  {true, 1200, true}, {false, 1200, false}, {false, -5, true},
      {true, 1200, false}, {true, 600, false}, {true, 600, true},
  };
  for (const Step& s : steps) {
    auto w = s.stereo ? svc->WaveformStereo(path, s.buckets) : svc->Waveform(path, s.buckets);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->Cached, s.cached) << "stereo=" << s.stereo << " buckets=" << s.buckets;
    // A non-positive count must resolve to the default, which this expectation pins at 1200.
    EXPECT_EQ(w->Buckets, s.buckets <= 0 ? 1200 : s.buckets);
    EXPECT_EQ(w->Max.size(), size_t(w->Buckets));
    if (!s.stereo) {
      // A mono result leaves the per-channel vectors empty, even for a stereo file.
      EXPECT_TRUE(w->MaxL.empty());
    }
  }
  // All seven steps share one row for the file.
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM waveforms"), 1);
}

TEST_F(WaveformTest, MonoEnvelopeOfAStereoFileHasNoChannelKeys) {
  const std::string path = Tone("st.wav", {"-r", "44100", "-c", "2", "-b", "16"});
  auto w = svc->Waveform(path, 100);
  ASSERT_TRUE(w.has_value());
  json::Writer out;
  out.Value(*w);
  auto j = nlohmann::json::parse(out.Take());
  EXPECT_TRUE(j.contains("min"));
  EXPECT_TRUE(j.contains("cached"));
  // The per-channel keys must be absent from the JSON of a mono envelope.
  for (const char* key : {"minL", "maxL", "minR", "maxR"}) EXPECT_FALSE(j.contains(key)) << key;
}

TEST_F(WaveformTest, UnknownFilesAndSamplesWithoutHashAreNeverStored) {
  const std::string outside = Tone("loose.wav", {"-r", "22050", "-c", "1", "-b", "16"});
  const std::string nohash = Tone("nohash.wav", {"-r", "22050", "-c", "1", "-b", "16"});
  AddSample(nohash, "");
  // Each path is asked twice and must never come back cached: one is unknown to the library, the
  // other has an empty hash.
  for (const std::string& path : {outside, nohash}) {
    for (int i = 0; i < 2; ++i) {
      auto w = svc->Waveform(path, 50);
      ASSERT_TRUE(w.has_value());
      EXPECT_FALSE(w->Cached) << path;
    }
  }
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM waveforms"), 0);
}

TEST_F(WaveformTest, TrackRowsCacheTooAndASampleWinsOverATrack) {
  const std::string path = Tone("song.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  {
    auto lease = store->writer();
    ASSERT_TRUE(lease.has_value());
    // A track row inserted directly with hash 'tt' lets the track cache be tested without any
    // sample row.
    ASSERT_TRUE((*lease)->Exec("INSERT INTO tracks(path, name, ext, size, mtime, hash) VALUES('" + path +
                               "', 'song.wav', '.wav', 1, 1, 'tt')"));
  }
  ASSERT_TRUE(svc->Waveform(path, 80).has_value());
  auto hit = svc->Waveform(path, 80);
  ASSERT_TRUE(hit.has_value());
  EXPECT_TRUE(hit->Cached);
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM track_waveforms WHERE cache_hash = 'v4:tt'"), 1);

  // Once the path is also a sample, the sample's cache is used, so the track's stored row no
  // longer answers.
  AddSample(path, "ss");
  auto as_sample = svc->Waveform(path, 80);
  ASSERT_TRUE(as_sample.has_value());
  EXPECT_FALSE(as_sample->Cached);
  EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM waveforms WHERE cache_hash = 'v4:ss'"), 1);
}

TEST_F(WaveformTest, Failures) {
  EXPECT_EQ(svc->Waveform("", 10).error().Message(), "empty path");
  const std::string elsewhere = dir.WriteFile("private/secret.wav", "x");
  EXPECT_EQ(svc->WaveformStereo(elsewhere, 10).error().Message(), "path not allowed: " + elsewhere);
  const std::string broken = dir.WriteFile("media/notes.txt", "not audio");
  auto bad = svc->Waveform(broken, 10);
  ASSERT_FALSE(bad.has_value());
  // Decoder failures are wrapped with the "waveform: " prefix; rfind at position 0 checks that the
  // message starts with it.
  EXPECT_EQ(bad.error().Message().rfind("waveform: ", 0), 0u) << bad.error().Message();

  // A service built without a database returns an error here.
  Service without_db(nullptr);
  EXPECT_FALSE(without_db.Waveform(media + "/x.wav", 10).has_value());
}

}  // namespace
}  // namespace mt::player
