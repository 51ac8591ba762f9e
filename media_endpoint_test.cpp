// The media endpoint and the interface files, over a sox-made WAV and a
// hand-written stand-in of the built interface.
#include "media_endpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "asset_handler.h"
#include "base/context.h"
#include "base/files.h"
#include "base/process.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

using platform::shell::Request;
using platform::shell::Response;
using namespace std::chrono_literals;

// Admits what lies inside its roots, as the database's allow-list does.
class RootsAllowlist : public MediaAllowlist {
 public:
  explicit RootsAllowlist(std::vector<std::string> roots) : roots_(std::move(roots)) {}
  // Records each path it is asked about for the tests to inspect. A root admits itself and
  // anything under root + "/", so "/lib2" is not admitted for root "/lib".
  bool IsAllowedPath(const std::string& path) override {
    asked.push_back(path);
    for (const auto& r : roots_) {
      if (path == r || path.rfind(r + "/", 0) == 0) return true;
    }
    return false;
  }
  // Every path passed to IsAllowedPath, in call order; tests clear it before the request they
  // inspect.
  std::vector<std::string> asked;

 private:
  std::vector<std::string> roots_;
};

// Each test gets a fresh temporary folder with "lib" and "outside" folders, a short WAV in lib and
// an allow-list admitting only lib.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dir_.MakeDir("lib");
    outside_ = dir_.MakeDir("outside");
    wav_ = lib_ + "/tone.wav";
    process::Command sox;
    // No input file, 8000 Hz, one channel, 16 bits, written to wav_: a 0.25 s sine tone at 440 Hz.
    sox.argv = {"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav_, "synth", "0.25", "sine", "440"};
    process::RunOptions limit;
    // Bounds the sox run to 20 seconds.
    limit.timeout = 20s;
    auto made = process::Run(Background(), sox, limit);
    // Without sox the fixture cannot be made, so every test of this fixture stops here.
    ASSERT_TRUE(made && made->Success()) << "sox is needed for the media fixtures";
    auto size = files::FileSize(wav_);
    ASSERT_TRUE(size);
    wav_size_ = *size;
    allow_ = std::make_unique<RootsAllowlist>(std::vector<std::string>{lib_});
    options_.allowlist = allow_.get();
  }

  // Builds a GET on "/_media/" with optional path and w queries, an extra v=0 query and the given
  // headers, and calls ServeMedia with the fixture's options directly.
  Response Get(std::string path, std::vector<std::pair<std::string, std::string>> headers = {},
               std::string w = "") {
    Request req;
    req.method = "GET";
    req.path = "/_media/";
    // An empty path leaves the query out, which is how the missing-path case is made.
    if (!path.empty()) req.query.emplace("path", path);
    if (!w.empty()) req.query.emplace("w", w);
    req.query.emplace("v", "0");
    for (auto& [k, v] : headers) req.headers.emplace(k, v);
    Response res;
    ServeMedia(options_, req, res);
    return res;
  }

  testing::TempDir dir_{"mt-media"};
  std::string lib_, outside_, wav_;
  int64_t wav_size_ = 0;
  // options_ holds a raw pointer to this; declared before options_, it is destroyed after it.
  std::unique_ptr<RootsAllowlist> allow_;
  MediaOptions options_;
};

// Expects the whole file with 200, its type, range support, the one-hour private cache header and
// an ETag from stat's size and nanosecond mtime.
TEST_F(MediaTest, ServesAnAdmittedWavWithItsHeaders) {
  Response res = Get(wav_);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.Header("Content-Type"), "audio/wav");
  EXPECT_EQ(res.Header("Accept-Ranges"), "bytes");
  EXPECT_EQ(res.Header("Cache-Control"), "private, max-age=3600");
  struct stat st {};
  ASSERT_EQ(::stat(wav_.c_str(), &st), 0);
  // Computed the same way the endpoint computes it, so the tags match only if both read the same
  // stat fields.
  const int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  EXPECT_EQ(res.Header("ETag"), MediaETag(wav_size_, ns));
  auto bytes = files::ReadFile(wav_);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(res.BodyText(), *bytes);
  // A WAV file begins with "RIFF", so this also shows the body starts at the file's first byte.
  EXPECT_EQ(res.BodyText().substr(0, 4), "RIFF");
}

// 1000 is 0x3e8 and 16 is 0x10.
TEST_F(MediaTest, ETagIsSizeAndNanosecondsInHex) { EXPECT_EQ(MediaETag(1000, 16), "\"3e8-10\""); }

TEST_F(MediaTest, RangesAndConditionalRequests) {
  Response first = Get(wav_, {{"range", "bytes=0-99"}});
  EXPECT_EQ(first.status, 206);
  // "bytes=0-99" is inclusive at both ends, so 100 bytes.
  EXPECT_EQ(first.BodyText().size(), 100u);
  EXPECT_EQ(first.Header("Content-Range"), "bytes 0-99/" + std::to_string(wav_size_));
  EXPECT_EQ(first.Header("Content-Type"), "audio/wav");
  EXPECT_FALSE(first.Header("ETag").empty());
  EXPECT_EQ(first.Header("Cache-Control"), "private, max-age=3600");

  // Two ranges give a multipart body; bytes 0-3 of a WAV are "RIFF" and 8-11 are "WAVE", so each
  // part must carry its own headers and the right slice.
  Response multi = Get(wav_, {{"range", "bytes=0-3,8-11"}});
  EXPECT_EQ(multi.status, 206);
  EXPECT_EQ(multi.Header("Content-Type").rfind("multipart/byteranges; boundary=", 0), 0u);
  const std::string body = multi.BodyText();
  EXPECT_NE(body.find("Content-Range: bytes 0-3/" + std::to_string(wav_size_) + "\r\nContent-Type: audio/wav\r\n\r\nRIFF"),
            std::string::npos);
  EXPECT_NE(body.find("Content-Range: bytes 8-11/" + std::to_string(wav_size_) + "\r\nContent-Type: audio/wav\r\n\r\nWAVE"),
            std::string::npos);

  // Sending back the first response's ETag gives 304 with an empty body.
  Response again = Get(wav_, {{"if-none-match", first.Header("ETag")}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
}

// Each case trips a different check, and the order of the checks decides the status: the links out
// are refused with 403 before any 404 could arise.
TEST_F(MediaTest, RefusalsInOrder) {
  // A folder with a media extension passes the type check and is refused only after open and
  // fstat.
  files::MkdirAll(lib_ + "/folder.wav", 0755);
  const std::string text = dir_.WriteFile("lib/notes.txt", "x");
  const std::string noext = dir_.WriteFile("lib/README", "x");
  const std::string outside = dir_.WriteFile("outside/x.wav", "RIFF");
  // link.wav inside lib points at a file outside it; its cleaned path is admitted, its resolved
  // path is not.
  ASSERT_EQ(::symlink(outside.c_str(), (lib_ + "/link.wav").c_str()), 0);
  // A folder link: "lib/out/x.wav" passes the first check by name and fails once realpath resolves
  // it.
  ASSERT_EQ(::symlink(outside_.c_str(), (lib_ + "/out").c_str()), 0);
  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"", 400, "missing path\n"},
      {outside, 403, "forbidden\n"},
      {lib_ + "/../outside/x.wav", 403, "forbidden\n"},  // cleaned before the check
      {lib_ + "/link.wav", 403, "forbidden\n"},          // a link out of the library
      {lib_ + "/out/x.wav", 403, "forbidden\n"},         // a folder link out of the library
      {"lib/tone.wav", 403, "forbidden\n"},              // relative
      {text, 415, "unsupported media type\n"},
      {noext, 415, "unsupported media type\n"},
      {lib_ + "/gone.wav", 404, "not found\n"},
      {lib_ + "/folder.wav", 400, "is a directory\n"},
  };
  for (const auto& c : cases) {
    Response res = Get(c.path);
    EXPECT_EQ(res.status, c.status) << c.path;
    EXPECT_EQ(res.BodyText(), c.body) << c.path;
    // Every refusal is plain text, whatever the media type of the path.
    EXPECT_EQ(res.Header("Content-Type"), "text/plain; charset=utf-8") << c.path;
  }
}

// The first path the allow-list sees must be the cleaned one, equal to wav_; with no allow-list
// even an admitted file is refused.
TEST_F(MediaTest, TheAllowlistSeesThePathBeforeTheFileSystemAndNothingWithoutOne) {
  allow_->asked.clear();
  // "/./sub/../" collapses back to lib; sub need not exist because the check runs before any
  // file-system lookup.
  Get(lib_ + "/./sub/../tone.wav");
  ASSERT_FALSE(allow_->asked.empty());
  EXPECT_EQ(allow_->asked.front(), wav_);  // the cleaned path, which is the one served
  options_.allowlist = nullptr;
  EXPECT_EQ(Get(wav_).status, 403);
}

// All thirteen extensions map whatever their case, and a dot in a folder name does not count as an
// extension.
TEST_F(MediaTest, UpperCaseExtensionsAndTheirTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/a/B.WAV", "audio/wav"},   {"/a/b.aif", "audio/x-aiff"}, {"/a/b.AIFF", "audio/x-aiff"},
               {"/a/b.flac", "audio/flac"}, {"/a/b.ogg", "audio/ogg"},    {"/a/b.mp3", "audio/mpeg"},
               {"/a/b.m4a", "audio/mp4"},   {"/a/b.m4b", "audio/mp4"},    {"/a/b.aac", "audio/aac"},
               {"/a/b.mp4", "audio/mp4"},   {"/a/b.JPG", "image/jpeg"},   {"/a/b.jpeg", "image/jpeg"},
               {"/a/b.png", "image/png"}};
  for (const auto& c : cases) EXPECT_EQ(MediaContentType(c.path), c.type) << c.path;
  // The dot lies in a folder element, so the last element has no extension.
  EXPECT_FALSE(MediaContentType("/a.wav/readme"));
  EXPECT_FALSE(MediaContentType("C:\\a.wav\\readme"));
  EXPECT_FALSE(MediaContentType("/a/b.txt"));
  const std::string upper = lib_ + "/LOUD.WAV";
  // A hard link with an upper-case name resolves to itself and serves the same bytes as audio/wav.
  ASSERT_EQ(::link(wav_.c_str(), upper.c_str()), 0);
  Response res = Get(upper);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.Header("Content-Type"), "audio/wav");
}

TEST_F(MediaTest, ThumbnailsOnlyForImagesWithAFolderAndAWidth) {
  const std::string png = dir_.WriteFile("lib/cover.png", "\x89PNG fake");
  const std::string mp3 = dir_.WriteFile("lib/song.mp3", "ID3 fake");
  const std::string thumb = dir_.WriteFile("thumbs/t.jpg", "JPEG thumb");
  std::vector<int> made;
  options_.thumbnail_dir = dir_.Join("thumbs");
  // Rounds a positive width up to the next allowed size and gives 0 above 256 or for a width that
  // is not positive: 100 becomes 128, 1000 becomes 0.
  options_.thumbnails.normalize = [](int w) {
    for (int allowed : {32, 48, 64, 96, 128, 192, 256}) {
      if (w > 0 && w <= allowed) return allowed;
    }
    return 0;
  };
  // Records each requested width and returns the prepared JPEG file every time.
  options_.thumbnails.make = [&](const std::string&, const std::string&, int w) -> Result<std::string> {
    made.push_back(w);
    return thumb;
  };
  Response scaled = Get(png, {}, "100");
  EXPECT_EQ(scaled.Header("Content-Type"), "image/jpeg");
  EXPECT_EQ(scaled.BodyText(), "JPEG thumb");
  // Only 128 was asked for, which shows normalize ran before make.
  EXPECT_EQ(made, std::vector<int>{128});
  // Too large, zero, not decimal, negative and empty all give width 0, so the original PNG is
  // served and make is not called.
  for (const char* w : {"1000", "0", "abc", "-5", ""}) {
    Response plain = Get(png, {}, w);
    EXPECT_EQ(plain.Header("Content-Type"), "image/png") << w;
    EXPECT_EQ(plain.BodyText(), "\x89PNG fake") << w;
  }
  // An audio file never reaches the thumbnailer, so made keeps its single entry.
  Response audio = Get(mp3, {}, "64");
  EXPECT_EQ(audio.Header("Content-Type"), "audio/mpeg");
  EXPECT_EQ(made.size(), 1u);
  // A failing make falls back to the original PNG.
  options_.thumbnails.make = [](const std::string&, const std::string&, int) -> Result<std::string> {
    return Fail("decode: broken");
  };
  Response fallback = Get(png, {}, "64");
  EXPECT_EQ(fallback.Header("Content-Type"), "image/png");
  // Without a thumbnail folder, the width is ignored.
  options_.thumbnail_dir.clear();
  EXPECT_EQ(Get(png, {}, "64").Header("Content-Type"), "image/png");
}

// Scopes a fixed file list to "frontend/dist"; the entry outside that folder is dropped and must
// not be served.
AssetFiles TestDist() {
  static const EmbeddedFile files[] = {
      {"frontend/dist/index.html", "<!doctype html><script type=module src=/assets/app.js></script>"},
      {"frontend/dist/assets/app.js", "export const x = 1;"},
      {"frontend/dist/assets/app.css", "body{}"},
      {"frontend/dist/favicon.svg", "<svg/>"},
      {"other/secret.txt", "not the interface"},
  };
  auto scoped = ScopeAssets(files, "frontend/dist");
  EXPECT_TRUE(scoped);
  // A failed scope is recorded by EXPECT_TRUE and yields an empty map instead of stopping the
  // test.
  return scoped ? *scoped : AssetFiles{};
}

// With no allow-list and no thumbnail folder, expects the scoped files served with their types and
// unknown page paths answered with index.html. Missing assets and files outside the scoped folder
// should give 404. Only "/_media" and paths under "/_media/" should reach the media endpoint, not
// "/_mediax".
TEST(AssetHandler, ServesTheEmbeddedInterfaceAndRoutesMedia) {
  auto handler = newAssetHandler(nullptr, "", TestDist());
  struct Case {
    const char* path;
    int status;
    const char* type;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/assets/app.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/app.css", 200, "text/css; charset=utf-8"},
      {"/favicon.svg", 200, "image/svg+xml"},
      {"/settings", 200, "text/html; charset=utf-8"},  // a page route reloaded
      {"/assets/missing.js", 404, "text/plain; charset=utf-8"},
      {"/secret.txt", 404, "text/plain; charset=utf-8"},
      {"/_mediax", 200, "text/html; charset=utf-8"},    // not a media request
      {"/_media", 400, "text/plain; charset=utf-8"},    // media: no path
      {"/_media/x", 400, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    Request req;
    req.method = "GET";
    req.path = c.path;
    Response res;
    handler(req, res);
    EXPECT_EQ(res.status, c.status) << c.path;
    EXPECT_EQ(res.Header("Content-Type"), c.type) << c.path;
  }
  Request media;
  media.method = "GET";
  media.path = "/_media/";
  // An allowed extension, so the refusal comes from the missing allow-list rather than the type
  // check.
  media.query.emplace("path", "/etc/hostname.wav");
  Response refused;
  handler(media, refused);
  EXPECT_EQ(refused.status, 403);  // no allow-list: every path is refused
}

// An empty file list has nothing under the folder, so scoping fails with the ENOENT path error's
// text.
TEST(AssetHandler, MissingInterfaceFailsToScope) {
  auto none = ScopeAssets({}, "frontend/dist");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "open frontend/dist: no such file or directory");
}

}  // namespace
}  // namespace mt::app
