// The records the provider service returns to the user interface, each with
// its JSON writer (lower-camel-case keys, in the order shown). None of them
// ever holds a key: only whether one is set and where it comes from.
#pragma once

#include <cstdint>
#include <string>

#include "base/json.h"

namespace mt::providers {

// One row of the provider list.
struct ProviderInfo {
  std::string id;
  std::string displayName;
  bool active = false;
  bool hasKey = false;
  bool keyFromEnv = false;  // the key comes from the environment variable
  std::string model;        // effective tagging model
  std::string agentModel;   // effective agent model
  std::string agentModelOverride;
  std::string envVar;  // "" for the command-line assistant
  bool subscriptionAuth = false;

  bool operator==(const ProviderInfo&) const = default;
};

// The state of one service key ("elevenlabs", "youtube").
struct KeyInfo {
  bool hasKey = false;
  bool keyFromEnv = false;
  std::string envVar;

  bool operator==(const KeyInfo&) const = default;
};
using ElevenLabsInfo = KeyInfo;
using YouTubeArtworkInfo = KeyInfo;

// One inspected file or folder, by its status only.
struct FileInfo {
  std::string path;
  bool exists = false;
  int64_t size = 0;      // omitted when 0
  std::string modified;  // RFC 3339; "0001-01-01T00:00:00Z" when missing
  std::string mode;      // "-rw-r--r--", "drwxr-xr-x"; omitted when empty

  bool operator==(const FileInfo&) const = default;
};

// The command-line assistant's sign-in state.
struct ClaudeAuthStatus {
  std::string binaryPath;
  std::string binaryVersion;
  std::string versionError;  // omitted when empty
  bool loggedIn = false;
  FileInfo configFile;
  FileInfo credentialsFile;
  FileInfo stateDir;
  bool authenticated = false;
};

void WriteValue(json::Writer& w, const ProviderInfo& p);
void WriteValue(json::Writer& w, const KeyInfo& k);
void WriteValue(json::Writer& w, const FileInfo& f);
void WriteValue(json::Writer& w, const ClaudeAuthStatus& s);

// The zero time as RFC 3339.
inline constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// Describes `path` (links followed) without reading it; a missing entry is
// {path, exists false, zero time}.
FileInfo DescribeFile(const std::string& path);

// A file mode as the usual ten characters: type letter (or "-") then rwx
// triplets ("drwxr-xr-x", "-rw-------").
std::string FormatFileMode(unsigned mode);

// A time as RFC 3339 with nanoseconds (trailing zeros dropped) in local time
// ("2026-12-15T18:04:05.5+01:00", "...Z" in UTC).
std::string FormatRFC3339Nano(int64_t seconds, int64_t nanos);

}  // namespace mt::providers
