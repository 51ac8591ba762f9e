/*
 * Turns a drop on the main window into exactly one broadcast, except that an empty drop sends
 * nothing. A drop on the discover zone is passed on untouched. Any other drop picks a library
 * mode, runs that library's importer from the wiring, and reports either the folder ids or the
 * error text.
 */
#include "drop_handler.h"

#include "base/json.h"
#include "base/log.h"

namespace mt::app {
namespace {

// Gives an empty string when the attribute is absent, so a missing attribute matches none of the
// values checked below.
std::string Attribute(const platform::shell::FileDrop& drop, const std::string& name) {
  auto it = drop.attributes.find(name);
  return it == drop.attributes.end() ? std::string() : it->second;
}

}  // namespace

void HandleDroppedFiles(const platform::shell::FileDrop& drop, const Broadcaster& broadcast,
                        const DropWiring& wiring) {
  const auto& files = drop.files;
  log::Printf("[App] files dropped: count=%d files=%v", static_cast<int>(files.size()), files);
  for (size_t i = 0; i < files.size(); ++i) log::Printf("[App]   dropped[%d]=%q", static_cast<int>(i), files[i]);
  if (files.empty()) {
    log::Line("[App] files dropped: empty payload, ignoring");
    return;
  }
  // This is checked before the mode, so a discover drop imports nothing even when a library mode
  // is set.
  if (Attribute(drop, "data-drop-zone") == "discover") {
    log::Printf("[App] files dropped -> discover (analyze-only), count=%d", static_cast<int>(files.size()));
    json::Writer w;
    w.BeginObject();
    w.Field("files", files);
    w.EndObject();
    broadcast("discover-file-dropped", w.Take());
    return;
  }
  std::string mode = wiring.stored_mode ? wiring.stored_mode() : std::string("samples");
  const std::string target_mode = Attribute(drop, "data-library-mode");
  // Only these three exact lowercase names override the stored mode; "Tracks" or any other value
  // keeps the stored one.
  if (target_mode == "samples" || target_mode == "tracks" || target_mode == "midi") mode = target_mode;

  const DropImporter& importer = mode == "midi"     ? wiring.import_midi
                                 : mode == "tracks" ? wiring.import_tracks
                                                    : wiring.import_samples;
  // A library with no importer becomes a failure, reported in the event like any other import
  // error.
  Result<std::vector<int64_t>> imported =
      importer ? importer(files) : Fail(Sprintf("the %s library is not available", mode));
  std::vector<int64_t> ids;
  std::string error_text;
  if (imported) {
    ids = *imported;
    log::Printf("[App] import dropped paths ok (mode=%s): %d folder id(s)=%v", mode, static_cast<int>(ids.size()),
                ids);
  } else {
    error_text = imported.error().Message();
    log::Printf("[App] import dropped paths failed (mode=%s): %v", mode, imported.error());
  }
  json::Writer w;
  w.BeginObject();
  w.Field("files", files);
  // With no ids, as after a failed import, this field is written as null.
  w.ArrayOrNullField("folderIds", ids);
  w.Field("mode", mode);
  w.Field("error", error_text);
  w.EndObject();
  broadcast("files-dropped", w.Take());
}

}  // namespace mt::app
