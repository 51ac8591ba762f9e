/*
 * Tests drag-out through the library service. The DragOut fixture sets a fixed thumbnail cache
 * folder and adds sample rows whose files are real tones or absent. Hook installs an armer and a
 * disarmer that record each call under a mutex. The tests cover the error messages of
 * PrepareDragOut, which files are armed and in what order, how the PNG is named and cached,
 * drawing from a stored envelope without decoding, the rows RenderWaveformPNG paints per column,
 * and the private fallback folder used when no cache folder is set.
 */
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "services/db/test_support.h"
#include "services/library/drag_out.h"
#include "services/library/test_support.h"
#include "testing/private_folder.h"
#include "testing/sha1sum.h"

namespace mt::library {
namespace {

using testsupport::Library;

// What the arm hook received, one entry per call.
struct Armed {
  std::vector<std::string> paths;
  std::string image;
};

// RGBA pixels of a PNG file, straight alpha, row after row.
std::vector<uint8_t> ReadPNG(const std::string& path, int* width, int* height) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // An empty result stands for any read failure; callers check for it before using the size.
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
  *width = int(img.width);
  *height = int(img.height);
  return px;
}

int64_t MTimeNs(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The same nanosecond formula the service uses, so names rebuilt here match the service's names.
  return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

class DragOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.db);
    folder = lib.db->UpsertFolder(lib.tmp.Join("samples")).value();
    // A known cache folder, so images land where ImageFor looks rather than in the
    // temporary-folder fallback.
    lib.svc->SetThumbnailCacheDir(cache);
  }
  void Hook() {
    lib.svc->SetDragArmer([this](const std::vector<std::string>& paths, const std::string& image) {
      // Locked, since the hooks may be called from any thread.
      std::lock_guard lock(mu);
      armed.push_back({paths, image});
    });
    lib.svc->SetDragDisarmer([this] {
      std::lock_guard lock(mu);
      ++disarmed;
    });
  }
  // A sample row; its file is a short tone unless `on_disk` is false.
  int64_t AddSample(const std::string& name, bool on_disk = true) {
    std::string path = lib.tmp.Join("samples/" + name);
    if (on_disk) testsupport::Sox(path);
    db::Sample s = db::testsupport::NewSample(folder, path);
    EXPECT_TRUE(lib.db->UpsertSample(s));
    return s.ID;
  }
  std::string ImageFor(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Rebuilt from the file's current size and mtime, exactly as the service names the image.
    return cache + "/" + DragImageName(path, st.st_size, MTimeNs(path));
  }

  Library lib;
  int64_t folder = 0;
  std::string cache = lib.tmp.Join("data/dragthumbs");
  std::mutex mu;
  std::vector<Armed> armed;
  int disarmed = 0;
};

TEST_F(DragOut, FailuresOfPrepare) {
  const int64_t missing = AddSample("gone.wav", false);
  // Without hooks an empty list still fails, and ids are accepted untouched.
  EXPECT_EQ(lib.svc->PrepareDragOut("samples", {}).error().Message(), "no files selected for drag-out");
  // With no armer the source is not even checked, so an unknown one succeeds, and no cache folder
  // is created.
  EXPECT_TRUE(lib.svc->PrepareDragOut("kits", {1}));
  EXPECT_FALSE(files::Lexists(cache));

  Hook();
  // Id 404 has no row, so no path comes back and the failure is reported as missing files.
  struct Case {
    std::string source;
    std::vector<int64_t> ids;
    std::string want;
  } cases[] = {
      {"samples", {}, "no files selected for drag-out"},
      {"kits", {1}, "invalid drag source \"kits\""},
      {"Samples", {1}, "invalid drag source \"Samples\""},
      {"samples", {missing}, "selected files are missing on disk"},
      {"samples", {404}, "selected files are missing on disk"},
      {"tracks", {404}, "selected files are missing on disk"},
  };
  for (const auto& c : cases) {
    auto r = lib.svc->PrepareDragOut(c.source, c.ids);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error().Message(), c.want) << c.source;
  }
  // With the database closed, the store query fails and its error comes back with the resolve
  // prefix.
  ASSERT_TRUE(lib.db->Close());
  auto closed = lib.svc->PrepareDragOut("midi", {1});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().Message().rfind("resolve drag paths: ", 0), 0u) << closed.error().Message();
  EXPECT_TRUE(armed.empty());
}

TEST_F(DragOut, MissingFilesAreDroppedAndTheImageIsOfTheFirstKeptSample) {
  Hook();
  const int64_t gone = AddSample("a.wav", false);
  const int64_t b = AddSample("b.wav");
  const int64_t c = AddSample("c.wav");
  const std::string pb = lib.tmp.Join("samples/b.wav"), pc = lib.tmp.Join("samples/c.wav");
  // The missing a.wav is dropped; the image is drawn from b.wav, the first kept sample.
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {gone, b, c}));
  ASSERT_EQ(armed.size(), 1u);
  EXPECT_EQ(armed[0].paths, (std::vector<std::string>{pb, pc}));

  // Named by the SHA-1 of "path|size|mtime-ns".
  struct stat st{};
  ASSERT_EQ(::stat(pb.c_str(), &st), 0);
  // The identity string that DragImageName hashes, built here by hand.
  const std::string identity = pb + "|" + std::to_string(st.st_size) + "|" + std::to_string(MTimeNs(pb));
  EXPECT_EQ(armed[0].image, cache + "/" + mt::testing::Sha1sum(identity) + ".png");
  EXPECT_TRUE(files::IsFileNotDir(armed[0].image));
  int w = 0, h = 0;
  // The file decodes as a PNG of the fixed 160 by 96 size.
  EXPECT_FALSE(ReadPNG(armed[0].image, &w, &h).empty());
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 96);

  // The disarmer runs once per CancelDragOut.
  lib.svc->CancelDragOut();
  EXPECT_EQ(disarmed, 1);
}

TEST_F(DragOut, TracksAndMidiFilesAreArmedInOrderWithoutImage) {
  Hook();
  const std::string t1 = lib.tmp.WriteFile("tracks/one.mp3", "x"), t2 = lib.tmp.WriteFile("tracks/two.flac", "y");
  const std::string m1 = lib.tmp.WriteFile("midi/one.mid", "z");
  ASSERT_TRUE(lib.Exec("INSERT INTO tracks (id, path, name, ext, size, mtime) VALUES (7, '" + t1 +
                       "', 'one', '.mp3', 1, 1), (8, '" + t2 + "', 'two', '.flac', 1, 1)"));
  ASSERT_TRUE(lib.Exec("INSERT INTO midi_files (id, path, name, ext, size, mtime) VALUES (3, '" + m1 +
                       "', 'one', '.mid', 1, 1)"));
  // Id 99 has no row and is skipped; the paths follow the id order, 8 before 7.
  ASSERT_TRUE(lib.svc->PrepareDragOut("tracks", {8, 99, 7}));
  ASSERT_TRUE(lib.svc->PrepareDragOut("midi", {3}));
  ASSERT_EQ(armed.size(), 2u);
  EXPECT_EQ(armed[0].paths, (std::vector<std::string>{t2, t1}));
  EXPECT_EQ(armed[0].image, "");
  EXPECT_EQ(armed[1].paths, (std::vector<std::string>{m1}));
  EXPECT_EQ(armed[1].image, "");
}

TEST_F(DragOut, PrefetchMakesTheImageAndNeverArmsNorFails) {
  const int64_t a = AddSample("a.wav");
  const std::string pa = lib.tmp.Join("samples/a.wav");
  EXPECT_TRUE(lib.svc->PrefetchDragOut("samples", {a}));
  // Without an armer the prefetch returns before drawing anything.
  EXPECT_FALSE(files::Lexists(ImageFor(pa)));  // no hook, nothing to prepare for

  Hook();
  // A bad source, an unknown id and an empty list all still succeed.
  EXPECT_TRUE(lib.svc->PrefetchDragOut("kits", {a}));
  EXPECT_TRUE(lib.svc->PrefetchDragOut("samples", {404}));
  EXPECT_TRUE(lib.svc->PrefetchDragOut("samples", {}));
  EXPECT_TRUE(lib.svc->PrefetchDragOut("samples", {a}));
  EXPECT_TRUE(files::IsFileNotDir(ImageFor(pa)));
  // Prefetch only draws the image; it never arms.
  EXPECT_TRUE(armed.empty());
}

TEST_F(DragOut, ImagesAreCachedByFileIdentity) {
  Hook();
  const int64_t a = AddSample("a.wav");
  const std::string pa = lib.tmp.Join("samples/a.wav");
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {a}));
  const std::string first = armed.back().image;
  // The image's own mtime, to show the second call does not rewrite it.
  const int64_t written = MTimeNs(first);
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {a}));
  EXPECT_EQ(armed.back().image, first);
  EXPECT_EQ(MTimeNs(first), written);  // found, not drawn again

  // A new mtime changes the name, so a new image is drawn beside the old one.
  testsupport::SetMTime(pa, 1600000000);
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {a}));
  EXPECT_NE(armed.back().image, first);
  EXPECT_TRUE(files::IsFileNotDir(armed.back().image));
  EXPECT_TRUE(files::IsFileNotDir(first));  // old images stay
}

TEST_F(DragOut, StoredEnvelopeIsDrawnWithoutDecodingTheFile) {
  Hook();
  // Not audio: only the stored envelope can picture it.
  const std::string path = lib.tmp.WriteFile("samples/noise.wav", "not a wave file");
  db::Sample s = db::testsupport::NewSample(folder, path);
  ASSERT_TRUE(lib.db->UpsertSample(s));
  db::CachedWaveform wf;
  wf.Buckets = 2;
  wf.Min = {-1.0f, 0.0f};
  wf.Max = {1.0f, 0.0f};
  // A two-bucket envelope: full scale, then silence.
  ASSERT_TRUE(lib.db->PutWaveform(s.ID, "k", wf));
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {s.ID}));
  ASSERT_EQ(armed.size(), 1u);
  int w = 0, h = 0;
  auto px = ReadPNG(armed[0].image, &w, &h);
  ASSERT_EQ(px.size(), size_t(160 * 96 * 4));
  // The four RGBA values at column x, row y.
  auto at = [&](int x, int y) { return std::vector<int>(px.begin() + (y * w + x) * 4, px.begin() + (y * w + x) * 4 + 4); };
  const std::vector<int> stroke = {120, 200, 255, 255}, back = {26, 26, 30, 235};
  // Columns 0..79 show bucket 0 (full height), 80..159 bucket 1 (silence).
  for (int y = 0; y < 96; ++y) EXPECT_EQ(at(0, y), stroke) << y;
  // Column 80 shows bucket 2 * 80 / 160 = 1, which is silent, so only the middle row 48 is
  // painted.
  for (int y = 0; y < 96; ++y) EXPECT_EQ(at(80, y), y == 48 ? stroke : back) << y;

  // A file the decoder refuses, without a stored envelope, goes without image.
  const std::string bad = lib.tmp.WriteFile("samples/bad.xyz", "garbage");
  db::Sample b = db::testsupport::NewSample(folder, bad);
  ASSERT_TRUE(lib.db->UpsertSample(b));
  // The decoder refuses the file and no envelope is stored, so the drag is armed with an empty
  // image path.
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {b.ID}));
  EXPECT_EQ(armed.back().paths, std::vector<std::string>{bad});
  EXPECT_EQ(armed.back().image, "");
}

TEST(DragImage, RenderedColumns) {
  // With middle row 48: max 0.5 gives row 48 - 24 = 24 and min -0.5 gives 48 + 24 = 72. A missing
  // min counts as 0, so max 0.25 paints rows 36 to 48. Max 3 gives 48 - 144, clamped to row 0, and
  // min -2 gives 144, clamped to row 95.
  struct Case {
    std::vector<float> min, max;
    int x, top, bottom;  // the painted rows of column x; top > bottom for none
  } cases[] = {
      {{-1}, {1}, 0, 0, 95},
      {{0}, {0}, 159, 48, 48},
      {{-0.5f}, {0.5f}, 10, 24, 72},
      {{}, {0.25f}, 0, 36, 48},          // no minimum counts as 0
      {{}, {}, 0, 1, 0},                 // nothing but the background
      {{0, -2}, {0, 3}, 159, 0, 95},     // beyond full scale clipped
      {{0, -0.5f}, {0, 0.5f}, 79, 48, 48},  // bucket floor(2*79/160) = 0
  };
  for (const auto& c : cases) {
    auto img = RenderWaveformPNG(c.min, c.max);
    ASSERT_EQ(img.Width, 160);
    ASSERT_EQ(img.Height, 96);
    for (int y = 0; y < 96; ++y) {
      const uint8_t* p = &img.Pixels[(size_t(y) * 160 + c.x) * 4];
      std::vector<int> got(p, p + 4);
      const std::vector<int> stroke = {120, 200, 255, 255}, back = {26, 26, 30, 235};
      EXPECT_EQ(got, y >= c.top && y <= c.bottom ? stroke : back) << "x=" << c.x << " y=" << y;
    }
  }
}

TEST(DragImageFallback, PrivateFolderInTheTemporaryFolderAndLinksRefused) {
  // TMPDIR aimed at a test folder, and no cache folder set, so images go to the fallback folder.
  mt::testing::TempDir tmp("mt-drag-fallback");
  mt::testing::ScopedEnv env("TMPDIR", tmp.Path());
  Library lib;
  ASSERT_TRUE(lib.db);
  const std::string path = lib.tmp.Join("samples/a.wav");
  testsupport::Sox(path);
  db::Sample s = db::testsupport::NewSample(lib.db->UpsertFolder(lib.tmp.Join("samples")).value(), path);
  ASSERT_TRUE(lib.db->UpsertSample(s));
  std::vector<std::string> images;
  lib.svc->SetDragArmer([&](const std::vector<std::string>&, const std::string& image) { images.push_back(image); });

  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {s.ID}));
  ASSERT_EQ(images.size(), 1u);
  const std::string dir = paths::Dir(images[0]);
  // An empty fault text means the folder passed the helper's checks on its place and kind.
  EXPECT_EQ(mt::testing::PrivateFolderFault(dir, tmp.Path(), "marrowtide-dragthumbs"), "");

  // The folder swapped for a link to a folder of someone else's choosing:
  // nothing is written through it, the drag goes without image.
  const std::string elsewhere = tmp.MakeDir("elsewhere");
  ASSERT_TRUE(files::RemoveAll(dir));
  // The fallback folder swapped for a link.
  ASSERT_EQ(::symlink(elsewhere.c_str(), dir.c_str()), 0);
  ASSERT_TRUE(lib.svc->PrepareDragOut("samples", {s.ID}));
  ASSERT_EQ(images.size(), 2u);
  // The fallback check rejects the link, so the drag goes on with no image.
  EXPECT_EQ(images[1], "");
  // Nothing was written into the folder the link points at.
  EXPECT_FALSE(files::Lexists(elsewhere + "/" + paths::Base(images[0])));
}

}  // namespace
}  // namespace mt::library
