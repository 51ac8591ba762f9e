/*
 * Keeps the settings in memory behind a shared mutex and rewrites the whole file after each
 * change. Setters normalise their input before taking the lock, then hand Update a lambda that
 * edits the Config in place. Resolvers copy the stored value through Snapshot and turn it into the
 * value in effect, so reading never changes what is stored. NewStore decodes the file once and
 * builds the Store from whatever that yields.
 */
#include "services/config/store.h"

#include <mutex>
#include <utility>

#include "base/files.h"
#include "base/paths.h"

namespace mt::config {

std::string DefaultSpeechOutputDir() {
  if (auto home = paths::HomeDir()) {
    return paths::Join(*home, "Music", "MarrowTide Generated", "Speech");
  }
  return paths::Join(paths::TempDir(), "MarrowTide Generated", "Speech");
}

// A processor count of 0 or below is replaced by this process's count, so tests can fix the basis
// of the automatic counts while the program uses the machine's.
Store::Store(std::string path, Config loaded, int64_t processors)
    : path_(std::move(path)), processors_(processors > 0 ? processors : ProcessorCount()), config_(std::move(loaded)) {}

Config Store::Snapshot() const {
  std::shared_lock lock(mu_);
  return config_;
}

template <class Fn>
Result<void> Store::Update(Fn&& change) {
  std::unique_lock lock(mu_);
  // The change lands in memory before the write, so a failed write still leaves the new value in
  // effect.
  change(config_);
  return files::WriteFileAtomic(path_, EncodeConfig(config_), 0600);
}

Result<void> Store::SetAnalysisWorkers(int64_t n) {
  return Update([n](Config& c) { c.AnalysisWorkers = ClampCount(n, kMaxAnalysisWorkers); });
}

Result<void> Store::SetTagWorkers(int64_t n) {
  return Update([n](Config& c) { c.TagWorkers = ClampCount(n, kMaxTagWorkers); });
}

Result<void> Store::SetTagBatchSize(int64_t n) {
  return Update([n](Config& c) { c.TagBatchSize = ClampCount(n, kMaxTagBatchSize); });
}

Result<void> Store::SetLibraryMode(std::string_view mode) {
  std::string stored(mode == kLibraryTracks || mode == kLibraryMidi ? mode : kLibrarySamples);
  return Update([&](Config& c) { c.LibraryMode = std::move(stored); });
}

Result<void> Store::SetSpeechOutputDir(std::string_view dir) {
  // Cleaning happens outside the lock; the lambda then moves the result in, which is why it
  // captures by reference.
  std::string stored = paths::CleanUserPath(dir);
  return Update([&](Config& c) { c.SpeechOutputDir = std::move(stored); });
}

int64_t Store::ResolveAnalysisWorkers() const {
  int64_t stored = Snapshot().AnalysisWorkers;
  return EffectiveCount(stored, DefaultAnalysisWorkers(), kMaxAnalysisWorkers);
}

int64_t Store::ResolveTagWorkers() const {
  int64_t stored = Snapshot().TagWorkers;
  return EffectiveCount(stored, DefaultTagWorkers(), kMaxTagWorkers);
}

int64_t Store::ResolveTagBatchSize() const {
  int64_t stored = Snapshot().TagBatchSize;
  return EffectiveCount(stored, kDefaultTagBatchSize, kMaxTagBatchSize);
}

std::string Store::ResolveLibraryMode() const {
  std::string mode = Snapshot().LibraryMode;
  if (mode == kLibraryTracks || mode == kLibraryMidi) return mode;
  return std::string(kLibrarySamples);
}

std::string Store::ResolveSpeechOutputDir() const {
  std::string dir = Snapshot().SpeechOutputDir;
  if (!dir.empty()) return dir;
  return DefaultSpeechOutputDir();
}

Result<std::unique_ptr<Store>> NewStore(const std::string& data_dir, StoreOptions options) {
  std::string path = paths::Join(data_dir, kSettingsFile);
  Config loaded;
  // A missing, unreadable or malformed file means the defaults; none of it
  // is reported.
  if (auto text = files::ReadFile(path)) (void)DecodeConfig(*text, loaded);
  return std::make_unique<Store>(std::move(path), std::move(loaded), options.processors);
}

}  // namespace mt::config
