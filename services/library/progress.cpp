/*
 * Turns the library's job progress records into JSON objects through json::Writer, with one
 * WriteValue overload per record type. Analysis and embedding records share one template because
 * their fields match. Scan and tag records are written field by field.
 */
#include "services/library/progress.h"

#include "base/json.h"

namespace mt::library {

void WriteValue(json::Writer& w, const ScanProgress& p) {
  w.BeginObject();
  w.Field("folderId", p.FolderID);
  w.Field("path", p.Path);
  w.Field("phase", p.Phase);
  w.Field("found", p.Found);
  w.Field("processed", p.Processed);
  w.Field("added", p.Added);
  w.Field("updated", p.Updated);
  w.Field("removed", p.Removed);
  w.Field("skipped", p.Skipped);
  w.Field("current", p.Current);
  w.OmitEmptyField("error", p.Error);
  w.EndObject();
}

namespace {
// P must have Phase, Total, Processed, Failed and Error. AnalysisProgress and EmbeddingProgress
// both do, so both produce the same five-key object.
template <class P>
void writeRunProgress(json::Writer& w, const P& p) {
  w.BeginObject();
  w.Field("phase", p.Phase);
  w.Field("total", p.Total);
  w.Field("processed", p.Processed);
  w.Field("failed", p.Failed);
  w.OmitEmptyField("error", p.Error);
  w.EndObject();
}
}  // namespace

void WriteValue(json::Writer& w, const AnalysisProgress& p) { writeRunProgress(w, p); }
void WriteValue(json::Writer& w, const EmbeddingProgress& p) { writeRunProgress(w, p); }

void WriteValue(json::Writer& w, const TagProgress& p) {
  w.BeginObject();
  w.Field("phase", p.Phase);
  w.Field("total", p.Total);
  w.Field("processed", p.Processed);
  // The tag record has no failed or error key, and its object ends with the usingAI flag.
  w.Field("usingAI", p.UsingAI);
  w.EndObject();
}

}  // namespace mt::library
