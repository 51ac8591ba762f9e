#include "services/update_manifest.h"

#include <gtest/gtest.h>

namespace mt::services {
namespace {

TEST(UpdateVersionTest, IsNewerVer) {
  struct Case {
    const char* current;
    const char* offered;
    bool newer;
  };
  const Case cases[] = {
      {"0.1.20", "v0.1.21", true},       {"0.1.20", "0.1.20-beta", false}, {"0.1.20", "0.1.20", false},
      {"0.1.20", "0.2", true},           {"0.1.20", "0.1.19", false},      {"0.1.20", "1.0.0", true},
      {"v1.2.3", "1.2.3", false},        {"0.1.20", "0.1.21-rc.1", true},  {"0.1.20", "vv1.0.0", false},
      {"0.1.20", "0.1.x", false},        {"0.1.20", "0.1.20.9", false},    {"0.1.9", "0.1.10", true},
      {"dev", "0.0.1", true},            {"0.1.20", "", false},            {"0.1.20", "0.1.+21", true},
      {"0.1.20", "0.1.99999999999999999999", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNewerVer(c.current, c.offered), c.newer) << c.current << " vs " << c.offered;
  }
}

TEST(UpdateManifestTest, DecodesEveryField) {
  auto m = DecodeUpdateManifest(R"({"version": "0.2.0", "release_date": "2026-12-01", "release_notes": "notes",
      "extra": [1], "platforms": {"linux-amd64": {"url": "https://x/y", "size": 12, "checksum": "sha256:ab",
      "minimum_os": "6.1"}, "windows-amd64": null}})");
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(m->version, "0.2.0");
  EXPECT_EQ(m->release_date, "2026-12-01");
  EXPECT_EQ(m->release_notes, "notes");
  ASSERT_EQ(m->platforms.size(), 1u);
  const PlatformManifest& p = m->platforms.at("linux-amd64");
  EXPECT_EQ(p.url, "https://x/y");
  EXPECT_EQ(p.size, 12);
  EXPECT_EQ(p.checksum, "sha256:ab");
  EXPECT_EQ(p.minimum_os, "6.1");
}

TEST(UpdateManifestTest, MalformedManifestsFail) {
  const char* cases[] = {
      "",
      "{\"version\": ",
      "[]",
      R"({"version": 2})",
      R"({"platforms": []})",
      R"({"platforms": {"linux-amd64": {"size": "12"}}})",
      R"({"platforms": {"linux-amd64": {"size": 1.5}}})",
      R"({"platforms": {"linux-amd64": "https://x"}})",
  };
  for (const char* text : cases) {
    auto m = DecodeUpdateManifest(text);
    ASSERT_FALSE(m.has_value()) << text;
    EXPECT_TRUE(m.error().Message().starts_with("decode update manifest: ")) << m.error().Message();
  }
}

TEST(UpdateManifestTest, FileNameVersionKeepsOnlySafeCharacters) {
  EXPECT_EQ(SanitizeVersionForFileName("0.2.0+build-7"), "0.2.0+build-7");
  EXPECT_EQ(SanitizeVersionForFileName("9.9.9/../../etc/x"), "9.9.9....etcx");
  EXPECT_EQ(SanitizeVersionForFileName("1 2\\3:4\n"), "1234");
}

TEST(UpdateManifestTest, RecordsAreWrittenInTheirOrder) {
  json::Writer w;
  w.Value(UpdateInfo{"0.2.0", "2026-12-01", "n", 10, "https://x", "ab"});
  EXPECT_EQ(w.Take(),
            R"({"version":"0.2.0","releaseDate":"2026-12-01","releaseNotes":"n","size":10,"downloadURL":"https://x","checksum":"ab"})");
  w.Value(DownloadProgress{5, 10, 50, 1024.5});
  EXPECT_EQ(w.Take(), R"({"downloaded":5,"total":10,"percentage":50,"bytesPerSecond":1024.5})");
}

}  // namespace
}  // namespace mt::services
