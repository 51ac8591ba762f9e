/*
 * Checks that a manager made over a data folder that does not exist allows every path, even the
 * empty one, accepts any folder list, restores with no errors, and survives Close called twice.
 */
#include "services/fileaccess/access.h"

#include <gtest/gtest.h>

namespace mt::fileaccess {
namespace {

TEST(FileAccessTest, EveryPathIsAllowedAndNothingIsKept) {
  auto made = New("/nonexistent/data");
  ASSERT_FALSE(made.error.has_value());
  Manager& m = *made.manager;
  for (const char* p : {"", "/outside/everything", "/does/not/exist.wav"}) EXPECT_TRUE(m.Allows(p)) << p;
  EXPECT_TRUE(m.Remember({}));
  EXPECT_TRUE(m.Remember({"", "/etc/hosts"}));
  EXPECT_TRUE(m.RememberDropped({"/tmp", "/etc/hosts"}));
  EXPECT_TRUE(m.Restore({"/a", "/b"}).empty());
  EXPECT_TRUE(m.RestoreAll().empty());
  m.Close();
  m.Close();
}

}  // namespace
}  // namespace mt::fileaccess
