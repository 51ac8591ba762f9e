/*
 * Points the process log at an anonymous temporary file while the capture lives, with the line
 * prefix off so tests can compare lines exactly.
 */
#include "testing/log_capture.h"

#include "base/log.h"
#include "base/strings.h"

namespace mt::testing {

LogCapture::LogCapture() : file_(std::tmpfile()) {
  log::SetPrefix(log::Prefix::kNone);
  log::SetFile(file_);
}

LogCapture::~LogCapture() {
  // The log is detached before the file is closed, so no write reaches a closed stream.
  log::SetFile(nullptr);
  log::SetPrefix(log::Prefix::kDateTimeMicros);
  if (file_ != nullptr) std::fclose(file_);
}

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> lines;
  if (file_ == nullptr) return lines;
  std::fflush(file_);
  std::rewind(file_);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
  std::fseek(file_, 0, SEEK_END);
  for (const std::string& line : strings::Split(text, "\n")) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace mt::testing
