// The settings store: the user's application settings in "settings.json" in
// the data folder, and the values every consumer should use now.
//
// Life cycle: the start-up code creates one Store with NewStore and hands the
// same Store to the sample, track and MIDI libraries, the speech service and
// the settings service; it lives for the whole process and is never closed.
// The file is read once, at creation; nothing is written until a setter runs.
// Each setter changes the value in memory, then rewrites the whole file (to a
// temporary file in the data folder, renamed over the old one, mode 0600).
// When the write fails the error is returned, the new value stays in effect
// for the rest of the run and the file keeps its old content.
//
// Every call is safe from any thread: setters hold the write lock while they
// change a value and write the file, so writes never interleave; resolvers
// and Snapshot hold the read lock only while they copy the stored value.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "services/config/config.h"
#include "services/config/limits.h"

namespace mt::config {

inline constexpr std::string_view kLibrarySamples = "samples";
inline constexpr std::string_view kLibraryTracks = "tracks";
inline constexpr std::string_view kLibraryMidi = "midi";

// The default folder for generated speech and sound effects, computed at
// every call: ~/Music/MarrowTide Generated/Speech, or the same two folders
// in the temporary folder when the home folder is unknown.
std::string DefaultSpeechOutputDir();

struct StoreOptions {
  // The processor count behind the automatic worker counts; 0 means the
  // count of this process (tests pass their own).
  int64_t processors = 0;
};

class Store {
 public:
  Store(std::string path, Config loaded, int64_t processors);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& Path() const { return path_; }
  // A copy of the stored values.
  Config Snapshot() const;

  // Counts are clamped into 0..max (a negative value becomes 0, automatic);
  // a count is never an error, only a failed write is.
  Result<void> SetAnalysisWorkers(int64_t n);
  Result<void> SetTagWorkers(int64_t n);
  Result<void> SetTagBatchSize(int64_t n);
  // Stores "tracks" or "midi" when `mode` is exactly that word, else
  // "samples".
  Result<void> SetLibraryMode(std::string_view mode);
  // Trims, expands a leading "~" and cleans the folder; empty means the
  // default folder.
  Result<void> SetSpeechOutputDir(std::string_view dir);

  // The values to use now. A count stored above 0 is capped at its maximum;
  // 0 or below gives the automatic count (24 for the batch size).
  int64_t ResolveAnalysisWorkers() const;
  int64_t ResolveTagWorkers() const;
  int64_t ResolveTagBatchSize() const;
  // "samples", "tracks" or "midi"; any other stored text is "samples".
  std::string ResolveLibraryMode() const;
  // The stored folder exactly as stored (a hand-edited "~/x" is not
  // expanded), or DefaultSpeechOutputDir when none is stored.
  std::string ResolveSpeechOutputDir() const;

  // The automatic counts for this store's processor count.
  int64_t DefaultAnalysisWorkers() const { return AutomaticAnalysisWorkers(processors_); }
  int64_t DefaultTagWorkers() const { return AutomaticTagWorkers(processors_); }

 private:
  // Applies `change` to the stored values and writes the file, under the
  // write lock.
  template <class Fn>
  Result<void> Update(Fn&& change);

  const std::string path_;
  const int64_t processors_;
  mutable std::shared_mutex mu_;
  Config config_;
};

// The store of "settings.json" in `data_dir`. A missing, unreadable or
// malformed file is ignored (its readable keys are kept); the error is
// always absent.
Result<std::unique_ptr<Store>> NewStore(const std::string& data_dir, StoreOptions options = {});

}  // namespace mt::config
