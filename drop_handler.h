// Files dropped on the main window: imported into the library of the
// settings' library mode, or of the drop target's "data-library-mode", and
// reported with "files-dropped"; a drop on the discover page's drop zone is
// only passed on as "discover-file-dropped".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/shell/options.h"

namespace mt::app {

using Broadcaster = std::function<void(std::string_view name, std::string_view payload_json)>;
// An import of dropped paths: the ids of the folders stored or found.
using DropImporter = std::function<Result<std::vector<int64_t>>(const std::vector<std::string>& paths)>;

// What the drop handler reaches; each library's importer is set by the
// service wiring once that library exists.
struct DropWiring {
  std::function<std::string()> stored_mode;  // "samples" when unset
  DropImporter import_samples;
  DropImporter import_tracks;
  DropImporter import_midi;
};

void HandleDroppedFiles(const platform::shell::FileDrop& drop, const Broadcaster& broadcast,
                        const DropWiring& wiring = {});

}  // namespace mt::app
