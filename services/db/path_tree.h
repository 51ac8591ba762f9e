// The folder-path tree of the sample library, built from the folder names
// of each sample (`sample_path_segments`), and folder names by use. The
// queries are methods of DB (db.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mt::json {
class Writer;
}

namespace mt::db {

// One folder of the tree, with the number of distinct samples at or below it.
struct PathNode {
  std::string Segment;
  std::string Subpath;
  int64_t Depth = 0;
  int64_t Count = 0;
  std::vector<PathNode> Children;
};

// A folder name with the number of distinct samples below it.
struct PathSegment {
  std::string Segment;
  int64_t Count = 0;
  bool operator==(const PathSegment&) const = default;
};

// Stable: larger Count first, equal counts by Segment in byte order; every
// level of children likewise.
void sortPathNodes(std::vector<PathNode>& nodes);

// A backslash before every backslash, "%" and "_", for LIKE ... ESCAPE '\'.
std::string likeEscape(std::string_view text);

void WriteValue(json::Writer& w, const PathNode& n);
void WriteValue(json::Writer& w, const PathSegment& s);

}  // namespace mt::db
