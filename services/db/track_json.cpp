/*
 * Writes a Track and a SimilarTrackResult as JSON objects. Id, path, folder, name, ext, size,
 * mtime, hash and favorite are always written. The optional measurements appear only when present,
 * and text fields such as relPath, artist and memo only when non-empty, as the row test's expected
 * output shows.
 */
#include "base/json.h"
#include "services/db/tracks.h"

namespace mt::db {

void WriteValue(json::Writer& w, const Track& t) {
  w.BeginObject();
  w.Field("id", t.ID);
  w.Field("path", t.Path);
  w.Field("folderId", t.FolderID);
  w.Field("name", t.Name);
  w.Field("ext", t.Ext);
  w.Field("size", t.Size);
  w.Field("mtime", t.MTime);
  w.Field("hash", t.Hash);
  w.OmitEmptyField("relPath", t.RelPath);
  w.OptionalField("duration", t.Duration);
  w.OptionalField("sampleRate", t.SampleRate);
  w.OptionalField("channels", t.Channels);
  w.OptionalField("bitDepth", t.BitDepth);
  w.OptionalField("format", t.Format);
  w.OptionalField("bitrate", t.Bitrate);
  w.OptionalField("key", t.Key);
  w.OptionalField("scale", t.Scale);
  w.OptionalField("keyConf", t.KeyConf);
  w.OptionalField("bpm", t.BPM);
  w.OptionalField("bpmConf", t.BPMConf);
  w.OmitEmptyField("keySource", t.KeySource);
  w.OmitEmptyField("bpmSource", t.BPMSource);
  w.OptionalField("brightness", t.Brightness);
  w.OptionalField("rms", t.RMS);
  w.OptionalField("zcr", t.ZCR);
  w.OptionalField("attack", t.Attack);
  w.OptionalField("energy", t.Energy);
  w.OptionalField("energyConf", t.EnergyConf);
  w.OmitEmptyField("artist", t.Artist);
  w.OmitEmptyField("title", t.Title);
  w.OmitEmptyField("album", t.Album);
  w.OmitEmptyField("genre", t.Genre);
  w.OmitEmptyField("year", t.Year);
  w.OmitEmptyField("label", t.Label);
  w.OmitEmptyField("comment", t.Comment);
  w.OmitEmptyField("artworkPath", t.ArtworkPath);
  w.OptionalField("previewOffset", t.PreviewOffset);
  w.OptionalField("analyzedAt", t.AnalyzedAt);
  w.OptionalField("aiTaggedAt", t.AITaggedAt);
  w.Field("favorite", t.Favorite);
  w.OmitEmptyField("memo", t.Memo);
  w.OmitEmptyField("tags", t.Tags);
  w.EndObject();
}

void WriteValue(json::Writer& w, const SimilarTrackResult& r) {
  w.BeginObject();
  // The track is nested as a full object through the Track overload.
  w.Field("track", r.T);
  w.Field("distance", r.Distance);
  w.Field("score", r.Score);
  w.EndObject();
}

}  // namespace mt::db
