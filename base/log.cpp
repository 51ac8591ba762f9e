/*
 * Implements the process-wide log. A single State behind a mutex holds the prefix style, the tag
 * and an optional extra FILE. Line builds each whole line under that lock and then writes it to fd
 * 2 and to the file, and holding the lock through both writes keeps the lines of different threads
 * apart. The debug switch is read from the environment once and cached.
 */
#include "base/log.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace mt::log {
namespace {

struct State {
  std::mutex mu;
  Prefix prefix = Prefix::kDateTimeMicros;
  std::string tag;
  std::FILE* file = nullptr;
};

State& TheLog() {
  static State* state = new State();  // never destroyed: threads may log during exit
  return *state;
}

// Appends the last two decimal digits of v with zero padding, so 7 gives "07"; the date and time
// fields passed here are all below 100.
void Two(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

std::string Stamp(Prefix prefix) {
  if (prefix == Prefix::kNone) return {};
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  std::string out;
  out.reserve(28);
  out += FormatInt(local.tm_year + 1900);
  out += '/';
  Two(out, local.tm_mon + 1);
  out += '/';
  Two(out, local.tm_mday);
  out += ' ';
  Two(out, local.tm_hour);
  out += ':';
  Two(out, local.tm_min);
  out += ':';
  Two(out, local.tm_sec);
  if (prefix == Prefix::kDateTimeMicros) {
    std::string micros = FormatInt(tv.tv_usec);
    out += '.';
    // tv_usec is below 1000000, so it has at most six digits; 4200 is padded to ".004200".
    out.append(6 - micros.size(), '0');
    out += micros;
  }
  out += ' ';
  return out;
}

// Writes all of `data` to fd 2, retrying short writes; gives up on error.
void WriteStderr(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(2, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void SetPrefix(Prefix prefix, std::string tag) {
  State& s = TheLog();
  std::lock_guard lock(s.mu);
  s.prefix = prefix;
  s.tag = std::move(tag);
}

void SetFile(std::FILE* file) {
  State& s = TheLog();
  std::lock_guard lock(s.mu);
  s.file = file;
}

void Line(std::string_view message) {
  State& s = TheLog();
  std::lock_guard lock(s.mu);
  std::string line = Stamp(s.prefix);
  line += s.tag;
  line += message;
  // An empty message still produces one line end.
  if (line.empty() || line.back() != '\n') line += '\n';
  WriteStderr(line);
  if (s.file != nullptr) {
    std::fwrite(line.data(), 1, line.size(), s.file);
    std::fflush(s.file);
  }
}

bool DebugWordOn(std::string_view v) {
  if (v.empty()) return false;
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto word : kFalse) {
    if (v == word) return false;
  }
  return true;
}

bool DebugEnabled() {
  static const bool on = [] {
    const char* v = std::getenv("MARROWTIDE_DEBUG");
    return v != nullptr && DebugWordOn(v);
  }();
  return on;
}

}  // namespace mt::log
