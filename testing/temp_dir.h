// A fresh folder for one test: made under $TMPDIR (or /tmp) when the TempDir
// is built, removed with everything in it when it goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace mt::testing {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "mt-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `rel` inside the folder (nothing is created).
  std::string Join(std::string_view rel) const;
  // Creates the folder `rel` and its parents; returns its path.
  std::string MakeDir(std::string_view rel) const;
  // Writes `content` to the file `rel` (parents created) with `mode`;
  // returns its path. A failure aborts the test program.
  std::string WriteFile(std::string_view rel, std::string_view content, mode_t mode = 0644) const;

 private:
  std::string path_;
};

}  // namespace mt::testing
