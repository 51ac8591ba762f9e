// The fuzz input as a file with a chosen extension, for readers that take a
// path. One file per process and extension in memory-backed /dev/shm,
// rewritten for every input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace mt::analysis::fuzz {

// Removes the process's input files when it ends.
struct InputFiles {
  ~InputFiles() {
    for (const char* ext : {".wav", ".aiff", ".flac"}) ::unlink(Path(ext).c_str());
  }
  static std::string Path(const std::string& ext) { return "/dev/shm/mt-fuzz-" + std::to_string(::getpid()) + ext; }
};

inline std::string InputFile(const uint8_t* data, size_t size, const std::string& ext) {
  static InputFiles cleanup;
  const std::string path = InputFiles::Path(ext);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return path;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace mt::analysis::fuzz
