// The player service: what the audio views of the page ask of a file.
//
//   Waveform / WaveformStereo  the peak envelope, cached in the library
//                              database for files the library knows;
//   Spectrogram                a 1,200 × 600 image with a quality verdict,
//                              cached as a PNG and a JSON file;
//   TrimSample                 keeps a time range of a WAV file, beside it
//                              or in its place, and indexes the result;
//   ExportSamples              mono WAV copies at a chosen rate and depth
//                              (for the set builder, not the page).
//
// Every call that reads or writes a file refuses a path outside the media
// allow-list of the library database ("path not allowed: ..."); without a
// database every such path is refused. Calls run on the caller's thread;
// only Spectrogram is serialised (one at a time in the whole process).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/private_dir.h"
#include "base/rwmutex.h"
#include "services/db/db.h"
#include "services/player/records.h"

namespace mt::player {

class Service {
 public:
  // `store` may be null: nothing is cached or indexed then.
  explicit Service(db::DB* store) : store(store) {}

  // The mono envelope of the file in `buckets` points (0 or less: 1,200).
  // Failures: "empty path", "path not allowed: PATH", "waveform: CAUSE".
  Result<WaveformData> Waveform(const std::string& path, int buckets);
  // The same with the envelopes of the first two channels.
  Result<WaveformData> WaveformStereo(const std::string& path, int buckets);

  // Failures: "empty path", "path not allowed: PATH", the cache folder's
  // creation or check failure, "spectrogram: CAUSE", the image write's
  // failure.
  Result<SpectrogramData> Spectrogram(const std::string& path);
  // The cache folder; empty means a private folder of this user in the
  // system's temporary folder ("marrowtide-spectrograms-XXXXXX", mode 0700),
  // made once and checked before every use.
  void SetSpectrogramCacheDir(const std::string& folder);

  // Writes the range of a WAV file in its own sample format through a
  // temporary file that replaces the target, then indexes it when the
  // source is a library sample. See trim.cpp for the failures.
  Result<TrimResult> TrimSample(const TrimOptions& options);

  // One mono WAV per input into OutDir; inputs that fail are listed in
  // Failed and the call still succeeds. Failures of the whole call:
  // "output directory required", "create out dir: CAUSE".
  Result<ExportResult> ExportSamples(const std::vector<std::string>& paths, const ExportOptions& options);

 private:
  // Where a file's waveform is cached: the sample row of exactly that path,
  // else the track row, else none (Known false).
  struct CacheTarget {
    int64_t ID = 0;
    std::string Hash;  // may be empty: then nothing is stored
    bool Known = false;
    bool Track = false;  // the row is a track's, not a sample's
  };
  CacheTarget resolveCache(const std::string& path);
  Result<WaveformData> waveform(const std::string& path, int buckets, bool stereo);
  std::optional<db::CachedWaveform> cacheGet(const CacheTarget& t, const std::string& key, int buckets);
  void cachePut(const CacheTarget& t, const std::string& key, const db::CachedWaveform& w);

  // The set folder (created, 0755) or the private fallback.
  Result<std::string> spectrogramCacheDir();
  std::string spectrogramKey(const std::string& path);

  Result<void> exportOne(const std::string& path, int rate, int bits, const std::string& folder);
  int64_t indexTrimmed(const std::string& source, const std::string& written, bool in_place);

  // The allow-list check every file call makes first.
  Result<void> checkAllowed(const std::string& path);

  db::DB* store;
  mt::RWMutex specMu;
  std::string specCacheDir;
  files::PrivateTempDir specFallbackDir{"marrowtide-spectrograms"};
};

std::unique_ptr<Service> NewService(db::DB* store);

}  // namespace mt::player
