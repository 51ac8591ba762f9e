// The one process-wide log. Each line goes whole to standard error and then
// to the log file, when one is attached; lines of concurrent threads never
// interleave. A line that standard error refuses still reaches the file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/textfmt.h"

namespace mt::log {

enum class Prefix {
  kDateTimeMicros,  // "2026/12/15 18:04:05.123456 " (local time)
  kDateTime,        // "2026/12/15 18:04:05 "
  kNone,
};

// Sets the line prefix (the start-up code sets it first) and an optional tag
// written after the prefix on every line ("marrowtide mcp: ").
void SetPrefix(Prefix prefix, std::string tag = {});

// Attaches an open file that receives every line after standard error; the
// log does not own it. nullptr detaches.
void SetFile(std::FILE* file);

// Writes one line; a final line end is added when missing.
void Line(std::string_view message);

template <class... A>
void Printf(std::string_view format, const A&... args) {
  Line(Sprintf(format, args...));
}

// The debug switch, read once from MARROWTIDE_DEBUG at the first call.
bool DebugEnabled();
// On for a non-empty value that is not a false word: "1 t T TRUE true True"
// are true, "0 f F FALSE false False" false, and any other text is true.
bool DebugWordOn(std::string_view value);

// Logs "[Debug] " + the formatted message when debug is on; otherwise it
// neither formats nor writes.
template <class... A>
void Debugf(std::string_view format, const A&... args) {
  if (!DebugEnabled()) return;
  Line("[Debug] " + Sprintf(format, args...));
}

}  // namespace mt::log
