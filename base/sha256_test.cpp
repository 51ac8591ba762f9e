/*
 * Runs each known digest both through Sha256Hex and through Sha256FileHex on a file with the same
 * bytes, so the two paths must agree. The 200000-byte case spans several 64 KiB reads, and a
 * missing file must fail with kNotExist.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace mt {
namespace {

TEST(Sha256Test, KnownDigestsOfTextsAndFiles) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // longer than one read of the file
      {std::string(200000, 'a'), "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be"},
  };
  mt::testing::TempDir dir("mt-sha256");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Sha256Hex(cases[i].first), cases[i].second);
    std::string path = dir.WriteFile("f" + std::to_string(i), cases[i].first);
    EXPECT_EQ(Sha256FileHex(path).value(), cases[i].second);
  }
  auto missing = Sha256FileHex(dir.Join("none"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(kNotExist));
}

}  // namespace
}  // namespace mt
