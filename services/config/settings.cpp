/*
 * Builds and serialises the settings view the interface shows. For each numeric setting it holds
 * the stored value, the value in effect, the default and the maximum, plus the library mode and
 * the speech folder in its stored, effective and default forms. BuildSettings takes one Snapshot
 * for the stored values and asks the store separately for each resolved value. WriteValue emits
 * the fields in a fixed order.
 */
#include "services/config/settings.h"

#include "services/config/limits.h"
#include "services/config/store.h"

namespace mt::config {

void WriteValue(json::Writer& w, const Settings& s) {
  w.BeginObject();
  w.Field("analysisWorkers", s.analysisWorkers);
  w.Field("effectiveAnalysisWorkers", s.effectiveAnalysisWorkers);
  w.Field("defaultAnalysisWorkers", s.defaultAnalysisWorkers);
  w.Field("maxAnalysisWorkers", s.maxAnalysisWorkers);
  w.Field("tagWorkers", s.tagWorkers);
  w.Field("effectiveTagWorkers", s.effectiveTagWorkers);
  w.Field("defaultTagWorkers", s.defaultTagWorkers);
  w.Field("maxTagWorkers", s.maxTagWorkers);
  w.Field("tagBatchSize", s.tagBatchSize);
  w.Field("effectiveTagBatchSize", s.effectiveTagBatchSize);
  w.Field("defaultTagBatchSize", s.defaultTagBatchSize);
  w.Field("maxTagBatchSize", s.maxTagBatchSize);
  w.Field("libraryMode", s.libraryMode);
  w.Field("speechOutputDir", s.speechOutputDir);
  w.Field("effectiveSpeechOutputDir", s.effectiveSpeechOutputDir);
  w.Field("defaultSpeechOutputDir", s.defaultSpeechOutputDir);
  w.EndObject();
}

Settings BuildSettings(const Store& store) {
  // Stored fields come from this one snapshot; each Resolve call reads the store again.
  Config stored = store.Snapshot();
  Settings s;
  s.analysisWorkers = stored.AnalysisWorkers;
  s.effectiveAnalysisWorkers = store.ResolveAnalysisWorkers();
  s.defaultAnalysisWorkers = store.DefaultAnalysisWorkers();
  s.maxAnalysisWorkers = kMaxAnalysisWorkers;
  s.tagWorkers = stored.TagWorkers;
  s.effectiveTagWorkers = store.ResolveTagWorkers();
  s.defaultTagWorkers = store.DefaultTagWorkers();
  s.maxTagWorkers = kMaxTagWorkers;
  s.tagBatchSize = stored.TagBatchSize;
  s.effectiveTagBatchSize = store.ResolveTagBatchSize();
  // The batch size has no automatic count, so its default is the fixed constant.
  s.defaultTagBatchSize = kDefaultTagBatchSize;
  s.maxTagBatchSize = kMaxTagBatchSize;
  // The resolved mode, not the stored text, so an empty stored mode shows as the store's default.
  s.libraryMode = store.ResolveLibraryMode();
  s.speechOutputDir = stored.SpeechOutputDir;
  s.effectiveSpeechOutputDir = store.ResolveSpeechOutputDir();
  s.defaultSpeechOutputDir = DefaultSpeechOutputDir();
  return s;
}

}  // namespace mt::config
