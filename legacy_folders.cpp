#include "legacy_folders.h"

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "services/datadir.h"

namespace mt::app {
namespace {

void PinLegacySpeechDir(config::Store& settings) {
  const std::string legacy = services::LegacyMusicDir("Generated");
  if (legacy.empty()) return;
  const std::string default_dir = config::DefaultSpeechOutputDir();
  if (settings.ResolveSpeechOutputDir() != default_dir) return;
  if (!dirExists(legacy)) return;
  // The default speech folder's parent, "MarrowTide Generated".
  if (dirExists(paths::Dir(default_dir))) return;
  if (auto saved = settings.SetSpeechOutputDir(paths::Join(legacy, "Speech")); !saved) {
    log::Printf("[Migrate] pin speech output dir: %v", saved.error());
    return;
  }
  log::Printf("[Migrate] pinned generated-speech dir to legacy %s", settings.ResolveSpeechOutputDir());
}

}  // namespace

bool dirExists(const std::string& path) { return files::IsDir(path); }

void pinLegacyOutputDirs(config::Store& settings) {
  PinLegacySpeechDir(settings);
  // The download folder (the former "Downloads" folder, pinned through the
  // streaming-source store's ResolveOutputDir/DefaultOutputDir/SetOutputDir)
  // comes with the streaming-source store.
}

}  // namespace mt::app
