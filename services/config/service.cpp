/*
 * Implements the settings service as a thin layer over Store. Each setter hands its value to the
 * store, and ViewAfter turns a successful save into a fresh BuildSettings view or passes the
 * save's error on. The speech folder is the only setting with extra checks: a typed folder must
 * pass the guard's Allows, and a picked one goes to Remember before it is saved. The picker
 * function is the only mutable state, guarded by picker_mu_.
 */
#include "services/config/service.h"

#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"

namespace mt::config {

Settings Service::Get() const { return BuildSettings(*store_); }

Result<Settings> Service::ViewAfter(Result<void> saved) const {
  if (!saved) return Fail(std::move(saved.error()));
  // The store is read again after the save, so the view shows the values as the store clamped
  // them.
  return Get();
}

Result<Settings> Service::SetAnalysisWorkers(int64_t n) { return ViewAfter(store_->SetAnalysisWorkers(n)); }

Result<Settings> Service::SetTagWorkers(int64_t n) { return ViewAfter(store_->SetTagWorkers(n)); }

Result<Settings> Service::SetTagBatchSize(int64_t n) { return ViewAfter(store_->SetTagBatchSize(n)); }

Result<Settings> Service::SetLibraryMode(std::string_view mode) { return ViewAfter(store_->SetLibraryMode(mode)); }

Result<Settings> Service::SetSpeechOutputDir(std::string_view dir) {
  std::string expanded = paths::ExpandHome(strings::TrimSpace(dir));
  // An empty value, after trimming, skips the guard and is saved as empty, which means the default
  // folder.
  if (!expanded.empty() && access_ != nullptr && !access_->Allows(expanded)) {
    return Fail(std::string(kSpeechFolderNotPicked));
  }
  return ViewAfter(store_->SetSpeechOutputDir(expanded));
}

void Service::SetFolderPicker(PickFolderFn pick) {
  std::lock_guard lock(picker_mu_);
  picker_ = std::move(pick);
}

Result<Settings> Service::PickSpeechOutputDir() {
  PickFolderFn pick;
  {
    std::lock_guard lock(picker_mu_);
    // The picker is copied under the lock and called outside it, so an open dialog does not block
    // SetFolderPicker.
    pick = picker_;
  }
  if (!pick) return Fail("application not initialised: the window application does not exist yet");

  FolderPickerOptions options;
  options.title = std::string(kSpeechFolderPickerTitle);
  if (auto home = paths::HomeDir()) options.start_dir = *home;
  auto chosen = pick(options);
  if (!chosen) return Fail(Errorf("open dialog: %w", chosen.error()));
  // An empty choice means cancel: the current view is returned, and nothing is remembered or
  // saved.
  if (chosen->empty()) return Get();

  if (access_ != nullptr) {
    if (auto remembered = access_->Remember({*chosen}); !remembered) return Fail(std::move(remembered.error()));
  }
  return ViewAfter(store_->SetSpeechOutputDir(*chosen));
}

std::unique_ptr<Service> NewService(Store* store, fileaccess::Access* access) {
  return std::make_unique<Service>(store, access);
}

}  // namespace mt::config
