/*
 * Tests Service::Spectrogram through the PlayerTest fixture. Each test makes a tone file in the
 * media folder, calls the service, and checks the returned record, the cache key and whether a
 * repeat call is served from the cache. SpectrogramTest points the cache at a folder inside the
 * test directory so the files the service writes can be counted. The last test leaves the cache
 * unset so the service has to use its private temporary fallback. Several expectations rebuild the
 * key exactly as spectrogramKey does, so a change to that format must be made in both places.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.h"
#include "base/paths.h"
#include "services/player/player_fixture_test.h"
#include "testing/private_folder.h"
#include "testing/scoped_env.h"
#include "testing/sha1sum.h"

namespace mt::player {
namespace {

using testfx::PlayerTest;

class SpectrogramTest : public PlayerTest {
 protected:
  // The cache folder is set before any Spectrogram call; the service creates it with MkdirAll on
  // first use.
  void SetUp() override {
    PlayerTest::SetUp();
    cache = dir.Join("spectrograms");
    svc->SetSpectrogramCacheDir(cache);
  }
  // Counts regular files only, so one cache entry counts as two (KEY.png and KEY.json), and a
  // folder that was never created counts as zero.
  size_t CacheFiles() {
    size_t n = 0;
    if (!files::IsDir(cache)) return 0;
    for (const auto& e : std::filesystem::directory_iterator(cache)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  std::string cache;
};

// The key is the image's file name without ".png".
std::string KeyOf(const std::string& image_path) { return std::filesystem::path(image_path).stem().string(); }

TEST_F(SpectrogramTest, SecondCallReadsTheCacheFiles) {
  const std::string path = Tone("a.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  auto first = svc->Spectrogram(path);
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  EXPECT_FALSE(first->Cached);
  EXPECT_EQ(first->Width, 1200);
  EXPECT_EQ(first->Height, 600);
  EXPECT_EQ(first->SampleRate, 44100);
  EXPECT_DOUBLE_EQ(first->MaxFreq, 22050);
  EXPECT_FALSE(first->Quality.empty());
  EXPECT_EQ(std::filesystem::path(first->ImagePath).parent_path(), cache);
  // Named by the SHA-1 of "v1|1200x600|path|size|mtime-ns".
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Same arithmetic as spectrogramKey: whole seconds times 1e9 plus the nanosecond part.
  const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  const std::string identity = path + "|" + std::to_string(st.st_size) + "|" + std::to_string(mtime_ns);
  EXPECT_EQ(KeyOf(first->ImagePath), mt::testing::Sha1sum("v1|1200x600|" + identity));
  // One miss writes exactly the image and its data file.
  EXPECT_EQ(CacheFiles(), 2u);

  auto second = svc->Spectrogram(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->Cached);
  EXPECT_EQ(second->ImagePath, first->ImagePath);
  EXPECT_EQ(second->Quality, first->Quality);
  EXPECT_DOUBLE_EQ(second->CutoffHz, first->CutoffHz);
  EXPECT_DOUBLE_EQ(second->Duration, first->Duration);
}

TEST_F(SpectrogramTest, KnownSampleIsKeyedByItsHash) {
  const std::string path = Tone("b.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  // With a sample row for this path, resolveCache returns its hash, so the identity becomes
  // "h:h-one" instead of the path, size and time.
  AddSample(path, "h-one");
  auto first = svc->Spectrogram(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(KeyOf(first->ImagePath), mt::testing::Sha1sum("v1|1200x600|h:h-one"));

  // Renamed on disk and rescanned with the same content: same entry.
  const std::string moved = media + "/b-renamed.wav";
  ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
  AddSample(moved, "h-one");
  auto after_move = svc->Spectrogram(moved);
  ASSERT_TRUE(after_move.has_value());
  EXPECT_TRUE(after_move->Cached);
  EXPECT_EQ(after_move->ImagePath, first->ImagePath);

  // The same path with a new hash gives a new identity, so the old entry is not reused.
  AddSample(moved, "h-two");  // new content
  auto changed = svc->Spectrogram(moved);
  ASSERT_TRUE(changed.has_value());
  EXPECT_FALSE(changed->Cached);
  EXPECT_NE(changed->ImagePath, first->ImagePath);
}

TEST_F(SpectrogramTest, UnknownFileGetsANewEntryWhenRewritten) {
  const std::string path = Tone("c.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  auto first = svc->Spectrogram(path);
  ASSERT_TRUE(first.has_value());
  ::usleep(20'000);
  ASSERT_TRUE(files::WriteFileAtomic(path, *files::ReadFile(path), 0644).has_value());
  auto second = svc->Spectrogram(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->Cached);
  EXPECT_NE(second->ImagePath, first->ImagePath);
}

TEST_F(SpectrogramTest, DamagedEntriesAreComputedAgain) {
  const std::string path = Tone("d.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  auto first = svc->Spectrogram(path);
  ASSERT_TRUE(first.has_value());
  // Drops ".png" (four characters) to name the data file beside the image.
  const std::string data = first->ImagePath.substr(0, first->ImagePath.size() - 4) + ".json";

  // ReadCached needs the image to be a regular file, so an intact JSON alone is not a hit.
  ASSERT_EQ(::unlink(first->ImagePath.c_str()), 0);
  auto no_image = svc->Spectrogram(path);
  ASSERT_TRUE(no_image.has_value());
  EXPECT_FALSE(no_image->Cached);
  EXPECT_TRUE(files::IsFileNotDir(first->ImagePath));

  // Width 0 fails the Width check, "not json" is discarded by the parser, and an array is not a
  // usable record either.
  for (const char* content : {R"({"width":0})", "not json", "[1,2]"}) {
    ASSERT_TRUE(files::WriteFileAtomic(data, content, 0644).has_value());
    auto again = svc->Spectrogram(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->Cached) << content;
    // The call right after the miss must hit, which shows the miss rewrote both files.
    EXPECT_TRUE(svc->Spectrogram(path)->Cached) << content;  // and the entry was rewritten
  }
}

TEST_F(SpectrogramTest, Failures) {
  EXPECT_EQ(svc->Spectrogram("").error().Message(), "empty path");
  // A file under private/ is outside the allow-list, so checkAllowed refuses it.
  const std::string elsewhere = dir.WriteFile("private/x.wav", "x");
  EXPECT_EQ(svc->Spectrogram(elsewhere).error().Message(), "path not allowed: " + elsewhere);
  const std::string junk = dir.WriteFile("media/junk.xyz", "not audio");
  auto bad = svc->Spectrogram(junk);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message().rfind("spectrogram: ", 0), 0u) << bad.error().Message();
  // The analysis failure returns before anything is written, so the cache stays empty.
  EXPECT_EQ(CacheFiles(), 0u);
}

// Plain PlayerTest sets no cache folder, so spectrogramCacheDir uses specFallbackDir; TMPDIR
// points into the test directory so that folder is created there.
TEST_F(PlayerTest, SpectrogramWithoutCacheFolderGoesToAPrivateTemporaryFolder) {
  mt::testing::ScopedEnv env("TMPDIR", dir.Path());
  const std::string path = Tone("a.wav", {"-r", "44100", "-c", "1", "-b", "16"});
  auto first = svc->Spectrogram(path);
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  const std::string folder = paths::Dir(first->ImagePath);
  EXPECT_EQ(mt::testing::PrivateFolderFault(folder, dir.Path(), "marrowtide-spectrograms"), "");
  auto second = svc->Spectrogram(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->Cached);
  EXPECT_EQ(second->ImagePath, first->ImagePath);

  // The folder swapped for a link to a folder of someone else's choosing:
  // refused, and nothing is written through it.
  const std::string elsewhere = dir.MakeDir("elsewhere");
  // The private folder is replaced by a link; the "open FOLDER: " failure shows the check refused
  // it, and the link's target stays empty.
  ASSERT_TRUE(files::RemoveAll(folder));
  ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
  auto linked = svc->Spectrogram(path);
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().Message().rfind("open " + folder + ": ", 0), 0u) << linked.error().Message();
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace mt::player
