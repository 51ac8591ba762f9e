// Catches the process log for one test: lines go, without a time prefix, to
// a temporary file that Lines() reads back. Standard error still gets them.
// On destruction the file is detached and the default prefix restored.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mt::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line written so far, without line ends.
  std::vector<std::string> Lines() const;

 private:
  std::FILE* file_;
};

}  // namespace mt::testing
