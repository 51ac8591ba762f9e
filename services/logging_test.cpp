/*
 * Checks rotation on both sides of the size limit, and checks that set-up puts the log below
 * XDG_CONFIG_HOME's MarrowTide folder and fails when a plain file sits in that folder's place.
 */
#include "services/logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mt::services {
namespace {

namespace fs = std::filesystem;

TEST(LoggingTest, RotationHappensOnlyAboveFiveMiB) {
  char tmpl[] = "/tmp/mt-log-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string path = dir + "/marrowtide.log";
  struct Case {
    int64_t size;
    bool rotated;
  } cases[] = {{5242880, false}, {5242881, true}};
  for (const auto& c : cases) {
    fs::remove(path);
    // The 16-byte older ".1" shows whether rename replaced it: it is still 16 bytes when no
    // rotation happened.
    std::ofstream(path + ".1") << "older generation";
    { std::ofstream out(path); }
    // Sets the exact test size without writing any content.
    fs::resize_file(path, static_cast<uintmax_t>(c.size));
    RotateLogIfLarge(path);
    EXPECT_EQ(fs::exists(path), !c.rotated) << c.size;
    EXPECT_EQ(fs::file_size(path + ".1"), c.rotated ? static_cast<uintmax_t>(c.size) : 16u) << c.size;
  }
  fs::remove_all(dir);
}

TEST(LoggingTest, SetupOpensTheLogInTheDataFolder) {
  char tmpl[] = "/tmp/mt-log-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  // The data folder is expected to resolve to "<XDG_CONFIG_HOME>/MarrowTide", as the path check
  // below assumes.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  auto file = SetupLogging();
  ASSERT_TRUE(file.has_value()) << file.error().Message();
  EXPECT_EQ(file->path, dir + "/MarrowTide/logs/marrowtide.log");
  file->Close();
  EXPECT_TRUE(fs::exists(file->path));
  // A file where the log folder should be makes the set-up fail.
  fs::remove_all(dir + "/MarrowTide");
  // A plain file at the data folder's path makes creating "logs" below it fail.
  std::ofstream(dir + "/MarrowTide") << "x";
  EXPECT_FALSE(SetupLogging().has_value());
  // Restores the variable so later tests see the process environment as it was.
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mt::services
