/*
 * Tells from /proc whether a process has ended, polling that check every 10 ms until a deadline.
 */
#include "testing/process_probe.h"

#include <thread>

#include "base/files.h"
#include "base/textfmt.h"

namespace mt::testing {

bool ProcessGone(pid_t pid) {
  auto stat = files::ReadFile("/proc/" + FormatInt(pid) + "/stat");
  if (!stat) return true;
  // "PID (NAME) STATE ...": NAME may hold blanks and parentheses.
  auto close = stat->rfind(')');
  // The state follows the last ')' after one blank: in "42 (a) b) Z 1" the last ')' is at index 8,
  // so index 10 holds Z.
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

bool ProcessGoneWithin(pid_t pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace mt::testing
