/*
 * Checks Sha1Hex against fixed known digests, including the empty text and a million-byte input.
 */
#include "base/sha1.h"

#include <gtest/gtest.h>

namespace mt {
namespace {

TEST(Sha1Test, KnownDigests) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Sha1Hex(text), want);
}

}  // namespace
}  // namespace mt
