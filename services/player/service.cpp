// The service itself: the allow-list check and where a file's waveform is
// cached.
#include "services/player/service.h"

#include "base/textfmt.h"
#include "services/player/track_rows.h"

namespace mt::player {

std::unique_ptr<Service> NewService(db::DB* store) { return std::make_unique<Service>(store); }

Result<void> Service::checkAllowed(const std::string& path) {
  if (store == nullptr || !store->IsAllowedPath(path)) return Fail(Sprintf("path not allowed: %s", path));
  return {};
}

// A path that is both a sample and a track is the sample.
Service::CacheTarget Service::resolveCache(const std::string& path) {
  CacheTarget t;
  if (store == nullptr) return t;
  if (auto s = store->SampleHashByPath(path); s.Found) {
    t.ID = s.ID;
    t.Hash = s.Hash;
    t.Known = true;
    return t;
  }
  if (auto tr = TrackHashByPath(*store, path); tr.Found) {
    t.ID = tr.ID;
    t.Hash = tr.Hash;
    t.Known = true;
    t.Track = true;
  }
  return t;
}

std::optional<db::CachedWaveform> Service::cacheGet(const CacheTarget& t, const std::string& key, int buckets) {
  if (!t.Known || store == nullptr) return std::nullopt;
  return t.Track ? GetTrackWaveform(*store, t.ID, key, buckets) : store->GetWaveform(t.ID, key, buckets);
}

void Service::cachePut(const CacheTarget& t, const std::string& key, const db::CachedWaveform& w) {
  if (!t.Known || t.Hash.empty() || store == nullptr) return;
  // A failed write only costs the next request a recomputation.
  (void)(t.Track ? PutTrackWaveform(*store, t.ID, key, w) : store->PutWaveform(t.ID, key, w));
}

}  // namespace mt::player
