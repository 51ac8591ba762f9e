/*
 * Tests the float blob codec, the per-sample waveform cache with its peak and hash-by-path
 * lookups, and DB::IsAllowedPath. Each fixture opens a fresh database in a temporary directory:
 * Waveforms adds one folder and one sample and keeps the sample's id, while Allowlist registers a
 * Samples directory as a folder root. The allowlist cases cover path cleaning, symbolic links,
 * roots added at run time, roots read from the folder and track tables, and the file-system root.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "services/db/db.h"
#include "services/db/float_blob.h"
#include "services/db/test_support.h"

namespace mt::db {
namespace {

using testsupport::MustOpen;
using testsupport::NewSample;

// The blob holds the values' bytes, four per float, with nothing before them. Decoding reads whole
// four-byte groups only, so 10 bytes give 2 floats and the 2 extra bytes are dropped.
TEST(FloatBlob, LittleEndianWithoutHeader) {
  const float v[] = {1.0f, -2.5f};
  auto blob = EncodeFloat32s(v);
  EXPECT_EQ(blob, (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0}));
  blob.push_back(0xAA);
  blob.push_back(0xBB);  // 10 bytes: the remainder is ignored
  EXPECT_EQ(DecodeFloat32s(blob), (std::vector<float>{1.0f, -2.5f}));
  EXPECT_TRUE(DecodeFloat32s({}).empty());
}

class Waveforms : public ::testing::Test {
 protected:
  void SetUp() override {
    db = MustOpen(dir.Join("lib.db"));
    ASSERT_TRUE(db);
    Sample s = NewSample(db->UpsertFolder("/lib").value(), "/lib/a.wav", "");
    ASSERT_TRUE(db->UpsertSample(s));
    // UpsertSample fills s.ID, which every test here passes as the sample id.
    id = s.ID;
  }
  testing::TempDir dir;
  std::unique_ptr<DB> db;
  int64_t id = 0;
};

TEST_F(Waveforms, HitsOnlyWithTheSameHashAndBucketCount) {
  CachedWaveform w;
  w.SampleRate = 44100;
  w.Frames = 88200;
  w.Duration = 2;
  w.Buckets = 3;
  w.Channels = 2;
  w.Min = {-1, -0.5f, 0};
  w.Max = {1, 0.5f, 0.25f};
  ASSERT_TRUE(db->PutWaveform(id, "h:v1", w));
  // Hash and bucket count both match, so the row comes back; its stereo lists were never set and
  // read empty.
  auto got = db->GetWaveform(id, "h:v1", 3);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Max, w.Max);
  EXPECT_EQ(got->Channels, 2);
  EXPECT_EQ(got->Frames, 88200);
  EXPECT_TRUE(got->MinL.empty());
  EXPECT_TRUE(got->MaxR.empty());
  EXPECT_FALSE(db->GetWaveform(id, "h:v1", 4).has_value());
  EXPECT_FALSE(db->GetWaveform(id, "other", 3).has_value());
  // Peaks ignore the cache key and return the stored mono lists.
  auto peaks = db->DragWaveformPeaks(id);
  EXPECT_TRUE(peaks.Found);
  EXPECT_EQ(peaks.Min, w.Min);

  // A second put overwrites the row in place.
  w.Buckets = 1;
  w.Min = {0};
  w.Max = {0.75f};
  w.MinL = w.MaxL = w.MinR = w.MaxR = {0.1f};
  // The new hash replaces the old one on the same row, so the first key now misses.
  ASSERT_TRUE(db->PutWaveform(id, "h:v2", w));
  got = db->GetWaveform(id, "h:v2", 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->MaxR, std::vector<float>{0.1f});
  EXPECT_FALSE(db->GetWaveform(id, "h:v1", 3).has_value());
}

TEST_F(Waveforms, MissesAndFailuresReadAsAbsent) {
  EXPECT_FALSE(db->GetWaveform(id, "h", 3).has_value());
  EXPECT_FALSE(db->DragWaveformPeaks(id).Found);
  CachedWaveform w;
  // No sample 999 exists, so the put fails; the empty waveform then stores but still gives no
  // peaks, because peaks need a non-empty max list.
  EXPECT_FALSE(db->PutWaveform(999, "h", w).has_value());  // no such sample
  ASSERT_TRUE(db->PutWaveform(id, "h", w));                // empty lists are empty blobs, not NULL
  EXPECT_FALSE(db->DragWaveformPeaks(id).Found);
  auto h = db->SampleHashByPath("/lib/a.wav");
  EXPECT_TRUE(h.Found);
  EXPECT_EQ(h.ID, id);
  EXPECT_EQ(h.Hash, "");
  EXPECT_FALSE(db->SampleHashByPath("/lib/none.wav").Found);
}

class Allowlist : public ::testing::Test {
 protected:
  void SetUp() override {
    db = MustOpen(dir.Join("lib.db"));
    ASSERT_TRUE(db);
    lib = dir.MakeDir("Samples");
    ASSERT_TRUE(db->UpsertFolder(lib));
  }
  testing::TempDir dir;
  std::unique_ptr<DB> db;
  std::string lib;
};

TEST_F(Allowlist, DecidesOnTheCleanedPath) {
  struct Case {
    std::string path;
    bool allowed;
  };
  // Double slashes and '.' are cleaned away, and a '..' that climbs out of the root is refused. A
  // sibling whose name has the root's name as a prefix lies outside it, and the lower-case
  // spelling of Samples is a different directory.
  const Case cases[] = {
      {"", false},
      {lib, true},
      {lib + "/Drums/kick.wav", true},
      {lib + "//Drums/./kick.wav", true},
      {lib + "/Drums/../../etc/x.wav", false},
      {lib + "X/a.wav", false},
      {dir.Join("samples/a.wav"), false},  // letter case counts
      {"/etc/passwd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(db->IsAllowedPath(c.path), c.allowed) << c.path;
}

TEST_F(Allowlist, FollowsLinksBeforeDeciding) {
  std::string outside = dir.WriteFile("outside/secret.wav", "x");
  ASSERT_EQ(::symlink(dir.Join("outside").c_str(), (lib + "/link").c_str()), 0);
  // The link path resolves to outside/secret.wav, which lies under no root.
  EXPECT_FALSE(db->IsAllowedPath(lib + "/link/secret.wav"));
  // A root reached through a link keeps its permission.
  std::string real_lib = dir.MakeDir("real");
  ASSERT_EQ(::symlink(real_lib.c_str(), dir.Join("alias").c_str()), 0);
  ASSERT_TRUE(db->UpsertFolder(dir.Join("alias")));
  std::string f = dir.WriteFile("real/a.wav", "x");
  EXPECT_TRUE(db->IsAllowedPath(dir.Join("alias/a.wav")));
  EXPECT_TRUE(db->IsAllowedPath(f));
  // A known sample outside every root passes by its exact path.
  Sample s = NewSample(1, outside);
  ASSERT_TRUE(db->UpsertSample(s));
  // The link path now resolves to the same file the sample row was stored with, so it passes.
  EXPECT_TRUE(db->IsAllowedPath(lib + "/link/secret.wav"));
}

TEST_F(Allowlist, RootsFollowFoldersAndAddedRoots) {
  std::string art = dir.Join("art");
  EXPECT_FALSE(db->IsAllowedPath(art + "/a.jpg"));
  db->AddAllowedRoot(art + "/");
  db->AddAllowedRoot(art);
  db->AddAllowedRoot("");
  EXPECT_TRUE(db->IsAllowedPath(art + "/a.jpg"));
  // The root given with and without a trailing slash is kept once, and the empty root is ignored.
  EXPECT_EQ(db->watchedRoots(), (std::vector<std::string>{art, lib}));

  auto lease = db->writer();
  ASSERT_TRUE((*lease)->Exec("INSERT INTO track_folders(path, added_at) VALUES('/music/', 1);"
                             "INSERT INTO midi_folders(path, added_at) VALUES('/midi', 1);"
                             "INSERT INTO tracks(path, name, ext, size, mtime) VALUES('/loose/t.mp3', 't.mp3', '.mp3', 1, 1)"));
  lease->Release();
  // The rows were written without going through DB methods, so the cached roots are dropped by
  // hand; UpsertFolder and RemoveFolder below need no such call.
  db->invalidateRootsCache();
  EXPECT_TRUE(db->IsAllowedPath("/music/a.mp3"));
  EXPECT_FALSE(db->IsAllowedPath("/midi/a.mid"));  // MIDI folders are not media roots
  EXPECT_TRUE(db->IsAllowedPath("/loose/t.mp3"));
  EXPECT_FALSE(db->IsAllowedPath("/loose/u.mp3"));
  int64_t folder = db->UpsertFolder("/new").value();
  EXPECT_TRUE(db->IsAllowedPath("/new/a.wav"));
  ASSERT_TRUE(db->RemoveFolder(folder));
  EXPECT_FALSE(db->IsAllowedPath("/new/a.wav"));
}

TEST_F(Allowlist, TheFileSystemRootAllowsEverythingBelowIt) {
  ASSERT_TRUE(db->UpsertFolder("/"));
  EXPECT_TRUE(db->IsAllowedPath("/kick.wav"));
}

}  // namespace
}  // namespace mt::db
