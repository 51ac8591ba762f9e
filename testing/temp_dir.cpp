/*
 * Creates a uniquely named folder under the system temporary folder with mkdtemp, aborting the
 * test program on any failure, and removes it recursively on destruction.
 */
#include "testing/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/files.h"
#include "base/paths.h"

namespace mt::testing {
namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "TempDir: %s\n", what.c_str());
  std::abort();
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
  std::string tmpl = paths::Join(paths::TempDir(), std::string(prefix) + "-XXXXXX");
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
  // template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) Die("mkdtemp " + tmpl + " failed");
  path_ = buf.data();
}

// Any removal error is dropped.
TempDir::~TempDir() { (void)files::RemoveAll(path_); }

std::string TempDir::Join(std::string_view rel) const { return paths::Join(path_, rel); }

std::string TempDir::MakeDir(std::string_view rel) const {
  std::string p = Join(rel);
  if (auto r = files::MkdirAll(p, 0755); !r) Die(r.error().Message());
  return p;
}

std::string TempDir::WriteFile(std::string_view rel, std::string_view content, mode_t mode) const {
  std::string p = Join(rel);
  // The parent is created first, so a rel such as a/b/c.txt works in a fresh folder.
  if (auto r = files::MkdirAll(paths::Dir(p), 0755); !r) Die(r.error().Message());
  if (auto r = files::WriteFileAtomic(p, content, mode); !r) Die(r.error().Message());
  return p;
}

}  // namespace mt::testing
