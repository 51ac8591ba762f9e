// The records of the sample tag vocabulary: tags with usage counts, the tag
// tree, tag statistics, and the proposals of a tagging run. The operations
// are methods of DB (db.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::db {

// MoveTag refused a parent that is the tag itself or lies below it.
inline constexpr ErrorKind kTagCycle{"tag move would make a cycle"};

// One tag with the number of samples carrying it.
struct Tag {
  int64_t ID = 0;
  std::string Name;
  std::string Label;
  std::string Group;
  std::string Source;
  int64_t Count = 0;
  std::optional<int64_t> ParentID;
  std::string Color;
  std::string Kind;
  bool operator==(const Tag&) const = default;
};

// A node of the tag tree: the tag, its count rolled up over its subtree,
// and its children.
struct TagNode {
  Tag T;
  int64_t RollupCount = 0;
  std::vector<TagNode> Children;
};

struct TagStat {
  int64_t ID = 0;
  std::string Name;
  std::string Group;
  std::string Source;
  int64_t Count = 0;
  double AvgConf = 0;
  std::map<std::string, int64_t> BySource;
};

struct TagStats {
  std::vector<TagStat> Tags;
  std::map<std::string, int64_t> SourceTotals;
  int64_t TotalTags = 0;
  int64_t TotalRel = 0;
  std::map<std::string, int64_t> GroupSamples;
};

// One proposed tag of a tagging run.
struct AITag {
  std::string Name;
  std::string Group;
  double Confidence = 0;
  std::string Source;
};

struct AITagResult {
  int64_t SampleID = 0;
  std::vector<AITag> Tags;
};

// The key of the tag-id caches: name, a zero byte, group.
std::string tagCacheKey(const std::string& name, const std::string& group);

class Conn;
// Lookup-or-create on a connection already held (the writer or its
// transaction): inserts (name, group, source) unless present, an empty
// source meaning "manual", then reads the id back.
Result<int64_t> lookupOrCreateTag(Conn& c, const std::string& name, const std::string& group,
                                  const std::string& source);

void WriteValue(json::Writer& w, const Tag& t);
void WriteValue(json::Writer& w, const TagNode& n);
void WriteValue(json::Writer& w, const TagStat& s);
void WriteValue(json::Writer& w, const TagStats& s);

}  // namespace mt::db
