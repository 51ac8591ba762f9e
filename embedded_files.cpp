/*
 * Selects the embedded files under one folder, keyed by their path inside it; an empty result
 * fails with ENOENT naming that folder.
 */
#include "embedded_files.h"

#include <cerrno>

#include "base/strings.h"

namespace mt::app {

Result<AssetFiles> ScopeAssets(std::span<const EmbeddedFile> files, std::string_view dir) {
  const std::string prefix = std::string(dir) + "/";
  AssetFiles scoped;
  for (const auto& f : files) {
    // A path equal to the prefix alone is skipped, so no key is ever empty.
    if (strings::HasPrefix(f.path, prefix) && f.path.size() > prefix.size()) {
      scoped.emplace(std::string(f.path.substr(prefix.size())), f.data);
    }
  }
  if (scoped.empty()) return Fail(PathError("open", dir, ENOENT));
  return scoped;
}

}  // namespace mt::app
