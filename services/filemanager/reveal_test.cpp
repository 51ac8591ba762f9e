/*
 * Checks that Reveal fails with the not-initialised message while no shell is set, then passes
 * path and select through unchanged and returns the shell's own error text as it is.
 */
#include "services/filemanager/reveal.h"

#include <gtest/gtest.h>

namespace mt::filemanager {
namespace {

TEST(RevealTest, FailsUntilTheShellExistsThenPassesItsAnswerOn) {
  // Clears any shell another test may have left set, so the first call is sure to fail.
  SetShell(nullptr);
  auto r = Reveal("/tmp", false);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("not initialised"), std::string::npos);

  std::string seen_path;
  bool seen_select = false;
  SetShell([&](const std::string& p, bool s) -> Result<void> {
    seen_path = p;
    seen_select = s;
    if (p == "/missing") return Fail("failed to access the specified path: stat /missing: no such file or directory");
    return {};
  });
  EXPECT_TRUE(Reveal("/tmp/a.wav", true));
  EXPECT_EQ(seen_path, "/tmp/a.wav");
  EXPECT_TRUE(seen_select);
  auto missing = Reveal("/missing", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to access the specified path: stat /missing: no such file or directory");
  // Detaches the lambda, whose captured references end with this test.
  SetShell(nullptr);
}

}  // namespace
}  // namespace mt::filemanager
