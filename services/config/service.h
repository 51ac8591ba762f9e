// The settings service: the bound face of the settings store for the user
// interface. Each setter saves through the store and returns a fresh view;
// on failure it returns the error and no view. The service holds no state
// of its own beyond the window shell's folder picker, which the start-up
// code hands over once the window application exists.
//
// Bound methods: Get, SetAnalysisWorkers, SetTagWorkers, SetTagBatchSize,
// SetLibraryMode, SetSpeechOutputDir, PickSpeechOutputDir. SetFolderPicker
// is wiring, not a bound call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "services/config/settings.h"
#include "services/config/store.h"
#include "services/fileaccess/access.h"

namespace mt::config {

inline constexpr std::string_view kSpeechFolderNotPicked =
    "output folder has not been selected through the folder picker";
inline constexpr std::string_view kSpeechFolderPickerTitle = "Choose generated audio folder";

// What the folder picker is asked for: one folder, no files.
struct FolderPickerOptions {
  std::string title;
  std::string start_dir;  // empty when the home folder is unknown
  bool can_create_folders = true;
  bool resolve_aliases = false;
};

// The window shell's single-folder picker: the chosen folder, or "" when the
// user cancelled.
using PickFolderFn = std::function<Result<std::string>(const FolderPickerOptions&)>;

class Service {
 public:
  // `access` may be null (no guard: every folder is allowed, nothing is
  // remembered). Both must outlive the service.
  Service(Store* store, fileaccess::Access* access) : store_(store), access_(access) {}

  Settings Get() const;
  Result<Settings> SetAnalysisWorkers(int64_t n);
  Result<Settings> SetTagWorkers(int64_t n);
  Result<Settings> SetTagBatchSize(int64_t n);
  Result<Settings> SetLibraryMode(std::string_view mode);
  // A typed folder: trimmed and "~"-expanded, refused when the guard does not
  // allow it, then saved (empty means the default folder).
  Result<Settings> SetSpeechOutputDir(std::string_view dir);
  // Asks the user for the speech folder. Fails while no window application
  // exists ("open dialog: ..." when the picker fails); a cancelled picker
  // returns the current view and saves nothing; a chosen folder is handed to
  // the guard's Remember (its failure is returned and nothing is saved),
  // then saved.
  Result<Settings> PickSpeechOutputDir();

  // The shell's folder picker; an empty function detaches it.
  void SetFolderPicker(PickFolderFn pick);

 private:
  Result<Settings> ViewAfter(Result<void> saved) const;

  Store* store_;
  fileaccess::Access* access_;
  mutable std::mutex picker_mu_;
  PickFolderFn picker_;
};

std::unique_ptr<Service> NewService(Store* store, fileaccess::Access* access);

}  // namespace mt::config
