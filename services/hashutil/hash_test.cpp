/*
 * Each test writes its files into a fresh temporary directory and removes it afterwards. The tests
 * cover fixed digests for two small inputs, the one-MiB prefix rule, the effect of the size
 * argument and the error for a missing file.
 */
#include "services/hashutil/hash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/errors.h"

namespace mt::hashutil {
namespace {

class HashFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mt-hash-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array, not
    // a literal.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& data) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  std::string dir_;
};

TEST_F(HashFileTest, KnownVectors) {
  EXPECT_EQ(HashFile(Write("abc", "abc"), 3).value(), "f0545d02a5246fe5");
  EXPECT_EQ(HashFile(Write("empty", ""), 0).value(), "34c96acdcadb1bbb");
}

TEST_F(HashFileTest, OnlyTheSizeAndTheFirstMiBCount) {
  const size_t five_mib = 5u << 20;
  std::string a(five_mib, 'x');
  std::string b = a;
  // At 1 MiB plus 10 this byte lies past the hashed prefix, so a and b must hash alike.
  b[(1u << 20) + 10] = 'y';  // differs after the first MiB
  // c has the same first MiB as a but is one byte longer, so only the size bytes differ and the
  // digest must change.
  std::string c(five_mib + 1, 'x');
  auto ha = HashFile(Write("a", a), static_cast<int64_t>(a.size())).value();
  auto hb = HashFile(Write("b", b), static_cast<int64_t>(b.size())).value();
  auto hc = HashFile(Write("c", c), static_cast<int64_t>(c.size())).value();
  EXPECT_EQ(ha, hb);
  EXPECT_NE(ha, hc);
  EXPECT_EQ(ha.size(), 16u);
}

TEST_F(HashFileTest, TheSizeGivenIsTheOneThatCounts) {
  std::string path = Write("abc", "abc");
  // Same file, different size argument: the digest follows the argument and not the file.
  EXPECT_NE(HashFile(path, 4).value(), HashFile(path, 3).value());
}

TEST_F(HashFileTest, UnopenablePathIsAnError) {
  auto r = HashFile(dir_ + "/missing.wav", 10);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kNotExist));
  // The message has the form operation, path, then the errno text.
  EXPECT_EQ(r.error().Message(), "open " + dir_ + "/missing.wav: no such file or directory");
}

}  // namespace
}  // namespace mt::hashutil
