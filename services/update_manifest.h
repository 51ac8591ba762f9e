// The update manifest the maker's update host serves, the offer made from
// it, the progress of a download, and the version order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace mt::services {

// This build's key in the manifest's "platforms" object.
inline constexpr std::string_view kUpdatePlatformKey = "linux-amd64";

struct PlatformManifest {
  std::string url;
  int64_t size = 0;
  std::string checksum;  // SHA-256 hex digits, optionally after "sha256:"
  std::string minimum_os;
};

struct UpdateManifest {
  std::string version;
  std::string release_date;
  std::string release_notes;
  std::map<std::string, PlatformManifest> platforms;
};

// Decodes a manifest. Unknown keys are ignored and null counts as absent;
// text that is not JSON, a document that is not an object, or a known key
// of the wrong type fails.
Result<UpdateManifest> DecodeUpdateManifest(std::string_view text);

// The offer of a newer release.
struct UpdateInfo {
  std::string version;
  std::string releaseDate;
  std::string releaseNotes;
  int64_t size = 0;
  std::string downloadURL;
  std::string checksum;

  bool operator==(const UpdateInfo&) const = default;
};
void WriteValue(json::Writer& w, const UpdateInfo& u);

// Payload of "updater:progress".
struct DownloadProgress {
  int64_t downloaded = 0;
  int64_t total = 0;
  double percentage = 0;
  double bytesPerSecond = 0;
};
void WriteValue(json::Writer& w, const DownloadProgress& p);

// True when `offered` is a later release than `current`. Each loses one
// leading "v" and everything from its first "-"; the first three
// "."-separated pieces are read as decimal numbers (a missing or unreadable
// piece is 0) and compared in order.
bool isNewerVer(std::string_view current, std::string_view offered);

// The version as it may appear in a file name: only 0-9, A-Z, a-z, ".",
// "+" and "-" are kept.
std::string SanitizeVersionForFileName(std::string_view version);

}  // namespace mt::services
