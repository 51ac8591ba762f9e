/*
 * Writes a Sample or a Folder as one JSON object through json::Writer. Identity and file fields
 * use Field and always appear. Texts and lists that may be blank use OmitEmptyField. Measurement
 * and timestamp values, which readSample fills from nullable columns, use OptionalField.
 */
#include "base/json.h"
#include "services/db/samples.h"

namespace mt::db {

void WriteValue(json::Writer& w, const Sample& s) {
  w.BeginObject();
  w.Field("id", s.ID);
  w.Field("path", s.Path);
  w.Field("folderId", s.FolderID);
  w.Field("name", s.Name);
  w.Field("ext", s.Ext);
  w.Field("size", s.Size);
  w.Field("mtime", s.MTime);
  w.Field("hash", s.Hash);
  // RelPath and PathSegments come from the same path (readSample derives the segments with
  // SplitRelPath).
  w.OmitEmptyField("relPath", s.RelPath);
  w.OmitEmptyField("pathSegments", s.PathSegments);
  w.OptionalField("duration", s.Duration);
  w.OptionalField("sampleRate", s.SampleRate);
  w.OptionalField("channels", s.Channels);
  w.OptionalField("bitDepth", s.BitDepth);
  w.OptionalField("format", s.Format);
  w.OptionalField("bitrate", s.Bitrate);
  w.OptionalField("key", s.Key);
  w.OptionalField("scale", s.Scale);
  w.OptionalField("keyConf", s.KeyConf);
  w.OptionalField("bpm", s.BPM);
  w.OptionalField("bpmConf", s.BPMConf);
  w.OmitEmptyField("keySource", s.KeySource);
  w.OmitEmptyField("bpmSource", s.BPMSource);
  w.OptionalField("brightness", s.Brightness);
  w.OptionalField("rms", s.RMS);
  w.OptionalField("zcr", s.ZCR);
  // IsLoop is set only when is_loop is non-NULL, so a sample never checked for looping carries no
  // isLoop key at all.
  w.OptionalField("isLoop", s.IsLoop);
  w.OptionalField("attack", s.Attack);
  w.OptionalField("analyzedAt", s.AnalyzedAt);
  w.OptionalField("aiTaggedAt", s.AITaggedAt);
  w.Field("favorite", s.Favorite);
  w.OmitEmptyField("memo", s.Memo);
  w.OmitEmptyField("artist", s.Artist);
  w.OmitEmptyField("album", s.Album);
  w.OmitEmptyField("title", s.Title);
  w.OmitEmptyField("track", s.Track);
  w.OmitEmptyField("year", s.Year);
  w.OmitEmptyField("comment", s.Comment);
  w.OmitEmptyField("genre", s.Genre);
  w.OmitEmptyField("label", s.Label);
  w.OmitEmptyField("tags", s.Tags);
  w.EndObject();
}

void WriteValue(json::Writer& w, const Folder& f) {
  w.BeginObject();
  w.Field("id", f.ID);
  w.Field("path", f.Path);
  w.Field("addedAt", f.AddedAt);
  w.OptionalField("birthAt", f.BirthAt);
  w.Field("sizeBytes", f.SizeBytes);
  w.Field("sampleCount", f.SampleCount);
  w.OmitEmptyField("color", f.Color);
  w.EndObject();
}

}  // namespace mt::db
