/*
 * Tests the thumbnail cache. The width table, size arithmetic and key format are checked directly.
 * ThumbnailPath is then run on images that ffmpeg makes, and the results are read back with the
 * analysis codec. Helpers make images, decode a thumbnail's size and first row, and list a folder
 * so tests can confirm no temporary file remains.
 */
#include "services/analysis/thumbnail.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <thread>

#include "base/files.h"
#include "services/analysis/image_codec.h"
#include "services/analysis/test_fixtures.h"

namespace mt::analysis {
namespace {

using testfx::Tool;

// An image made by ffmpeg from a lavfi colour source.
std::string Image(const testing::TempDir& dir, const std::string& name, const std::string& colour, int w, int h) {
  const std::string path = dir.Join(name);
  Tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "color=c=" + colour + ":s=" + std::to_string(w) + "x" + std::to_string(h) + ",format=rgba", "-frames:v", "1",
        path});
  return path;
}

struct FileCloser {
  void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint16_t> first_row;
};

Decoded ReadBack(const std::string& path) {
  Decoded d;
  File f(std::fopen(path.c_str(), "rb"));
  auto cfg = ReadImageConfig(f.get());
  EXPECT_TRUE(cfg.has_value());
  // On an unreadable header, width, height and row stay empty; callers assert on first_row.
  if (!cfg) return d;
  EXPECT_EQ(cfg->kind, ImageKind::kJPEG);
  d.width = cfg->width;
  d.height = cfg->height;
  std::rewind(f.get());
  auto ok = DecodeImage(f.get(), [&](int y, const uint16_t* rgba) {
    // Keeps only row 0, as width × 4 16-bit RGBA samples.
    if (y == 0) d.first_row.assign(rgba, rgba + size_t(d.width) * 4);
  });
  EXPECT_TRUE(ok.has_value());
  return d;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      // Only "." and ".." are skipped, so a ".thumb-" temporary would be counted.
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

TEST(Thumbnail, NormalizeWidth) {
  // Pairs of request and expected width; 257 is above the largest entry and 0 and -3 are
  // non-positive, all giving 0.
  const std::pair<int, int> cases[] = {{1, 32}, {32, 32}, {33, 48}, {50, 64}, {96, 96}, {200, 256},
                                       {256, 256}, {257, 0}, {0, 0}, {-3, 0}};
  for (auto [in, want] : cases) EXPECT_EQ(NormalizeThumbnailWidth(in), want) << in;
}

TEST(Thumbnail, SizeKeepsTheAspectAndNeverEnlarges) {
  struct Case {
    int w, h, s, tw, th;
  } cases[] = {{1000, 500, 96, 96, 48}, {500, 1000, 96, 48, 96}, {3, 1000, 96, 1, 96}, {1000, 3, 96, 96, 1},
               {64, 64, 128, 64, 64},   {300, 300, 32, 32, 32},  {0, 10, 32, 0, 10},   {10, 10, 0, 10, 10}};
  for (const Case& c : cases) {
    const ThumbSize t = ThumbnailSize(c.w, c.h, c.s);
    EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h << "@" << c.s;
    EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h << "@" << c.s;
  }
}

TEST(Thumbnail, KeyNamesTheSourceVersionAndSize) {
  struct stat st{};
  st.st_size = 1234;
  st.st_mtim.tv_sec = 1700000000;
  st.st_mtim.tv_nsec = 5;
  const std::string key = ThumbnailKey("/music/a.png", st, 96);
  // The exact hash is fixed here, so any change to the key's fields or layout fails this test; a
  // different size alone must also change it.
  EXPECT_THAT(key, ::testing::MatchesRegex("[0-9a-f]{40}"));
  // sha1("thumb-v1|96|/music/a.png|1234|1700000000000000005")
  EXPECT_EQ(key, "88ae7f56de6f71340d172055eed1dbf3747476e3");
  EXPECT_NE(ThumbnailKey("/music/a.png", st, 128), key);
}

TEST(Thumbnail, PngIsScaledIntoTheCacheAsJpeg) {
  const testing::TempDir dir;
  const std::string src = Image(dir, "wide.png", "red", 1000, 500);
  const std::string cache = dir.Join("thumbs");
  // The cache folder does not exist yet; ThumbnailPath creates it.
  auto path = ThumbnailPath(src, cache, 96);
  ASSERT_TRUE(path.has_value()) << path.error().Message();
  struct stat st{};
  ASSERT_EQ(::stat(src.c_str(), &st), 0);
  EXPECT_EQ(*path, cache + "/" + ThumbnailKey(src, st, 96) + ".jpg");
  const Decoded d = ReadBack(*path);
  EXPECT_EQ(d.width, 96);
  EXPECT_EQ(d.height, 48);
  ASSERT_FALSE(d.first_row.empty());
  // Decoded samples are 16-bit, so red near 0xffff and green near 0 leave room for JPEG loss.
  EXPECT_GT(d.first_row[0], 0xe000);  // red stays red
  EXPECT_LT(d.first_row[1], 0x2000);
  // A single entry: the temporary was renamed away.
  EXPECT_THAT(Names(cache), ::testing::ElementsAre(ThumbnailKey(src, st, 96) + ".jpg"));
}

TEST(Thumbnail, SmallJpegKeepsItsSizeAndTransparencyTurnsBlack) {
  const testing::TempDir dir;
  const std::string jpg = Image(dir, "small.jpg", "blue", 64, 64);
  auto same = ThumbnailPath(jpg, dir.Join("thumbs"), 128);
  ASSERT_TRUE(same.has_value()) << same.error().Message();
  // 64×64 fits inside 128, so it is re-encoded at its own size.
  EXPECT_EQ(ReadBack(*same).width, 64);
  EXPECT_EQ(ReadBack(*same).height, 64);

  const std::string clear = Image(dir, "clear.png", "white@0.0", 40, 40);
  auto black = ThumbnailPath(clear, dir.Join("thumbs"), 32);
  ASSERT_TRUE(black.has_value()) << black.error().Message();
  const Decoded d = ReadBack(*black);
  ASSERT_FALSE(d.first_row.empty());
  // Alpha 0 makes the premultiplied colour 0 before averaging, so white reads back near black.
  EXPECT_LT(d.first_row[0], 0x1000);
  EXPECT_LT(d.first_row[1], 0x1000);
  EXPECT_LT(d.first_row[2], 0x1000);
}

TEST(Thumbnail, Refusals) {
  const testing::TempDir dir;
  const std::string cache = dir.Join("thumbs");
  auto folder = ThumbnailPath(dir.MakeDir("covers"), cache, 64);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().Message(), "thumbnail source is a directory");
  // The size check runs before stat and decoding, so the file's contents do not matter.
  auto zero = ThumbnailPath(dir.WriteFile("x.png", "x"), cache, 0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().Message(), "thumbnail width must be positive");
  auto text = ThumbnailPath(dir.WriteFile("text.png", "just text"), cache, 64);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().Message(), "decode config: image: unknown format");
  // A missing source fails at stat; no message is fixed.
  auto missing = ThumbnailPath(dir.Join("gone.png"), cache, 64);
  ASSERT_FALSE(missing.has_value());

  // A 10,000 × 10,000 PNG header with no image data: refused from the
  // header alone.
  const std::string huge = dir.Join("huge.png");
  Tool({"/usr/bin/python3", "-c",
        "import sys, struct, zlib\n"
        "ihdr = struct.pack('>IIBBBBB', 10000, 10000, 8, 6, 0, 0, 0)\n"
        "chunk = b'IHDR' + ihdr\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + struct.pack('>I', 13) + chunk + "
        "struct.pack('>I', zlib.crc32(chunk)))\n",
        huge});
  // The header declares 100,000,000 pixels, above kMaxThumbnailSourcePixels, so it is refused
  // before any decode.
  auto big = ThumbnailPath(huge, cache, 64);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().Message(), "image too large: 10000x10000");

  // A truncated image fails in the decode and leaves no temporary file.
  auto bytes = files::ReadFile(Image(dir, "whole.png", "green", 300, 300));
  ASSERT_TRUE(bytes.has_value());
  // Half a valid PNG passes the header checks and fails in decoding, before a temporary exists, so
  // the cache stays empty.
  auto cut = ThumbnailPath(dir.WriteFile("cut.png", bytes->substr(0, bytes->size() / 2)), cache, 64);
  ASSERT_FALSE(cut.has_value());
  EXPECT_THAT(cut.error().Message(), ::testing::StartsWith("decode: "));
  EXPECT_THAT(Names(cache), ::testing::IsEmpty());
}

TEST(Thumbnail, EmptyTargetsAreReplacedAndOthersKept) {
  const testing::TempDir dir;
  const std::string src = Image(dir, "c.png", "yellow", 200, 200);
  const std::string cache = dir.MakeDir("thumbs");
  struct stat st{};
  ASSERT_EQ(::stat(src.c_str(), &st), 0);
  const std::string target = cache + "/" + ThumbnailKey(src, st, 64) + ".jpg";
  // An empty file already sits at the target name.
  dir.WriteFile("thumbs/" + ThumbnailKey(src, st, 64) + ".jpg", "");
  auto made = ThumbnailPath(src, cache, 64);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(*made, target);
  EXPECT_EQ(ReadBack(target).width, 64);

  // A non-empty file is returned untouched; ThumbnailPath does not validate it.
  ASSERT_TRUE(files::WriteFileAtomic(target, "not replaced", 0644).has_value());
  EXPECT_EQ(ThumbnailPath(src, cache, 64).value_or(""), target);
  EXPECT_EQ(files::ReadFile(target).value_or(""), "not replaced");
}

TEST(Thumbnail, ATouchedSourceGetsANewCacheFile) {
  const testing::TempDir dir;
  const std::string src = Image(dir, "t.png", "red", 100, 100);
  const std::string cache = dir.Join("thumbs");
  auto first = ThumbnailPath(src, cache, 32);
  ASSERT_TRUE(first.has_value());
  const struct timeval later[2] = {{1800000000, 0}, {1800000000, 0}};
  // The new modification time changes the key, so a second file is written.
  ASSERT_EQ(::utimes(src.c_str(), later), 0);
  auto second = ThumbnailPath(src, cache, 32);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(Names(cache).size(), 2u);  // the old one stays
}

TEST(Thumbnail, ConcurrentRequestsForOneTargetWriteItOnce) {
  const testing::TempDir dir;
  const std::string src = Image(dir, "busy.png", "navy", 800, 600);
  const std::string cache = dir.Join("thumbs");
  std::vector<std::string> got(8);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
      // Even threads ask for 96 and odd ones for 48: two targets, four racing callers each.
      threads.emplace_back([&, i] { got[i] = ThumbnailPath(src, cache, i % 2 ? 48 : 96).value_or("failed"); });
    }
  }
  // Each result must equal the first of its size; if both sizes failed, both would read "failed"
  // and the next check catches it.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], got[i % 2]) << i;
  EXPECT_NE(got[0], got[1]);
  // One file per target, with every temporary renamed.
  EXPECT_EQ(Names(cache).size(), 2u);  // no temporary file left behind
}

}  // namespace
}  // namespace mt::analysis
