/*
 * Writes tag records as JSON objects through json::Writer and builds the key for the tag-id cache.
 * Tag and TagNode share one field list; a node adds rollupCount and, only when it has any, its
 * children.
 */
#include "base/json.h"
#include "services/db/tags.h"

namespace mt::db {
namespace {

void tagFields(json::Writer& w, const Tag& t) {
  w.Field("id", t.ID);
  w.Field("name", t.Name);
  // Label and color are left out when empty, and parentId is left out when absent.
  w.OmitEmptyField("label", t.Label);
  w.Field("group", t.Group);
  w.Field("source", t.Source);
  w.Field("count", t.Count);
  w.OptionalField("parentId", t.ParentID);
  w.OmitEmptyField("color", t.Color);
  w.Field("kind", t.Kind);
}

}  // namespace

std::string tagCacheKey(const std::string& name, const std::string& group) {
  std::string key = name;
  // The NUL separator keeps ("ab","c") and ("a","bc") apart.
  key += '\0';
  key += group;
  return key;
}

void WriteValue(json::Writer& w, const Tag& t) {
  w.BeginObject();
  tagFields(w, t);
  w.EndObject();
}

void WriteValue(json::Writer& w, const TagNode& n) {
  w.BeginObject();
  tagFields(w, n.T);
  w.Field("rollupCount", n.RollupCount);
  if (!n.Children.empty()) w.Field("children", n.Children);
  w.EndObject();
}

void WriteValue(json::Writer& w, const TagStat& s) {
  w.BeginObject();
  w.Field("id", s.ID);
  w.Field("name", s.Name);
  w.Field("group", s.Group);
  w.Field("source", s.Source);
  w.Field("count", s.Count);
  w.Field("avgConf", s.AvgConf);
  // Maps each source name to its link count.
  w.Field("bySource", s.BySource);
  w.EndObject();
}

void WriteValue(json::Writer& w, const TagStats& s) {
  w.BeginObject();
  w.Field("tags", s.Tags);
  w.Field("sourceTotals", s.SourceTotals);
  w.Field("totalTags", s.TotalTags);
  w.Field("totalRel", s.TotalRel);
  w.Field("groupSamples", s.GroupSamples);
  w.EndObject();
}

}  // namespace mt::db
