/*
 * Tests the debug word rule, and that a line with its date-time prefix and tag reaches an attached
 * file once per call.
 */
#include "base/log.h"

#include <gtest/gtest.h>

namespace mt::log {
namespace {

TEST(LogTest, DebugSwitchWords) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {
      {"", false},     {"0", false},   {"f", false},   {"F", false},   {"FALSE", false},
      {"false", false}, {"False", false}, {"1", true},  {"t", true},    {"TRUE", true},
      {"true", true},  {"yes", true},  {"on", true},   {"no", true},   {"fAlSe", true},
  };
  for (const auto& c : cases) EXPECT_EQ(DebugWordOn(c.value), c.on) << c.value;
}

TEST(LogTest, LinesReachTheFileWholeWithTheirPrefix) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  SetPrefix(Prefix::kDateTime, "marrowtide mcp: ");
  SetFile(f);
  Printf("[App] %d items", 3);
  Line("second\n");
  SetFile(nullptr);
  SetPrefix(Prefix::kDateTimeMicros);
  std::rewind(f);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string text(buf, n);
  // "2026/12/15 18:04:05 marrowtide mcp: [App] 3 items\n"
  ASSERT_GE(text.size(), 20u);
  EXPECT_EQ(text[4], '/');
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text.substr(19, 27), " marrowtide mcp: [App] 3 it");
  EXPECT_NE(text.find("items\n"), std::string::npos);
  EXPECT_NE(text.find("second\n"), std::string::npos);
  // A message that already ends in a line end gets no second one.
  EXPECT_EQ(text.find("second\n\n"), std::string::npos);
}

}  // namespace
}  // namespace mt::log
