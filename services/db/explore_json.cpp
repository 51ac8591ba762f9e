/*
 * Serializes the explore-map records and the library statistics to JSON through json::Writer, with
 * one WriteValue overload per record. Each overload writes one object whose keys come in a fixed
 * order, and the tests compare that text byte for byte. The writer call chosen for each field
 * decides how a missing value shows: Field writes null or the default value, while OptionalField
 * and OmitEmptyField leave the key out.
 */
#include "base/json.h"
#include "services/db/explore.h"

namespace mt::db {

void WriteValue(json::Writer& w, const ExplorePoint& p) {
  w.BeginObject();
  w.Field("id", p.ID);
  w.Field("name", p.Name);
  w.Field("folderId", p.FolderID);
  w.Field("key", p.Key);
  w.Field("scale", p.Scale);
  w.Field("bpm", p.BPM);
  w.Field("isLoop", p.IsLoop);
  w.Field("favorite", p.Favorite);
  // An unset confidence drops the key entirely, whereas the optional Key, Scale, BPM and IsLoop
  // above go through Field and are written as null.
  w.OptionalField("keyConf", p.KeyConf);
  w.OptionalField("bpmConf", p.BPMConf);
  // Empty strings are left out, so a point without a recorded source has no keySource key.
  w.OmitEmptyField("keySource", p.KeySource);
  w.OmitEmptyField("bpmSource", p.BPMSource);
  w.OptionalField("categoryId", p.CategoryID);
  w.Field("category", p.Category);
  w.Field("categoryColor", p.CategoryColor);
  w.OmitEmptyField("subcategory", p.Subcategory);
  w.OptionalField("subcategoryId", p.SubcategoryID);
  w.Field("x", p.X);
  w.Field("y", p.Y);
  w.Field("z", p.Z);
  w.Field("fBright", p.FBright);
  w.Field("fRms", p.FRms);
  w.Field("fZcr", p.FZcr);
  w.Field("fAttack", p.FAttack);
  w.Field("fBpm", p.FBpm);
  w.Field("fDur", p.FDur);
  w.EndObject();
}

void WriteValue(json::Writer& w, const KeyWheelSlice& s) {
  w.BeginObject();
  w.Field("key", s.Key);
  w.Field("major", s.Major);
  w.Field("minor", s.Minor);
  w.EndObject();
}

void WriteValue(json::Writer& w, const FeatureCorrelation& c) {
  w.BeginObject();
  w.Field("a", c.A);
  w.Field("b", c.B);
  w.Field("r", c.R);
  w.EndObject();
}

void WriteValue(json::Writer& w, const CategorySlice& c) {
  w.BeginObject();
  w.Field("id", c.ID);
  w.Field("name", c.Name);
  w.Field("color", c.Color);
  w.Field("count", c.Count);
  w.EndObject();
}

void WriteValue(json::Writer& w, const ExploreData& d) {
  w.BeginObject();
  // An empty list is written as null, but categories below goes through Field and is written as []
  // when empty.
  w.ArrayOrNullField("points", d.Points);
  w.Field("total", d.Total);
  w.Field("analyzed", d.Analyzed);
  w.ArrayOrNullField("keyWheel", d.KeyWheel);
  w.ArrayOrNullField("correlations", d.Correlations);
  w.Field("categories", d.Categories);
  w.EndObject();
}

void WriteValue(json::Writer& w, const LibraryStats& s) {
  w.BeginObject();
  w.Field("total", s.Total);
  w.Field("analyzed", s.Analyzed);
  w.Field("pendingAnalysis", s.PendingAnalysis);
  w.Field("tagged", s.Tagged);
  w.Field("untagged", s.Untagged);
  w.Field("loops", s.Loops);
  w.Field("oneShots", s.OneShots);
  w.Field("folders", s.Folders);
  w.Field("duplicateGroups", s.DuplicateGroups);
  w.Field("totalDuration", s.TotalDuration);
  w.ArrayOrNullField("formats", s.Formats);
  w.ArrayOrNullField("sampleRates", s.SampleRates);
  w.ArrayOrNullField("perFolder", s.PerFolder);
  w.EndObject();
}

}  // namespace mt::db
