// The folder-path tree and the folder-name queries.
#include <algorithm>
#include <unordered_map>

#include "base/json.h"
#include "base/utf8.h"
#include "services/db/db.h"

namespace mt::db {
namespace {

// Moves node i out of nodes and attaches its children, recursing depth-first. Each index lands in
// exactly one children list or in top, so every node is moved once and no moved-from entry is read
// again. Recursion goes as deep as the tree.
PathNode nest(size_t i, std::vector<PathNode>& nodes, const std::vector<std::vector<size_t>>& children) {
  PathNode n = std::move(nodes[i]);
  n.Children.reserve(children[i].size());
  for (size_t c : children[i]) n.Children.push_back(nest(c, nodes, children));
  return n;
}

// Rows of (segment, count) in query order.
Result<std::vector<PathSegment>> segmentRows(Stmt& st) {
  // Steps until the statement has no more rows. An error on any step discards the rows read so far
  // and returns that error.
  std::vector<PathSegment> out;
  for (;;) {
    auto row = st.Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    out.push_back({st.Text(0), st.Int(1)});
  }
  return out;
}

}  // namespace

void sortPathNodes(std::vector<PathNode>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const PathNode& a, const PathNode& b) {
    if (a.Count != b.Count) return a.Count > b.Count;
    return a.Segment < b.Segment;
  });
  for (auto& n : nodes) sortPathNodes(n.Children);
}

// Works on single bytes, so multibyte UTF-8 sequences pass through unchanged. For example, 50%_off
// becomes 50\%\_off.
std::string likeEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// Counts distinct samples per (subpath, depth, segment). A folder_id of zero or below counts every
// sample, while a positive one joins samples and keeps only that folder's. Nodes are then linked
// by subpath: for Drums/Kicks the parent is the row whose subpath is Drums. A node at depth 0, one
// without a slash, or one whose parent row is absent becomes a root. If rows share a subpath,
// emplace keeps the first, so only that one can receive children. The map's string_view keys point
// into nodes, which stay unmoved until nest runs after the map's last use.
Result<std::vector<PathNode>> DB::pathTreeUncached(int64_t folder_id) {
  std::string sql =
      "SELECT sps.subpath, sps.depth, sps.segment, COUNT(DISTINCT sps.sample_id) AS c FROM sample_path_segments sps";
  if (folder_id > 0) sql += " JOIN samples s ON s.id = sps.sample_id WHERE s.folder_id = ?";
  sql += " GROUP BY sps.subpath, sps.depth, sps.segment ORDER BY sps.subpath";
  std::vector<PathNode> nodes;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare(sql);
    if (!st) return Fail(st.error());
    if (folder_id > 0) st->Bind(1, folder_id);
    for (;;) {
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      nodes.push_back({st->Text(2), st->Text(0), st->Int(1), st->Int(3), {}});
    }
  }
  std::unordered_map<std::string_view, size_t> by_subpath;
  for (size_t i = 0; i < nodes.size(); ++i) by_subpath.emplace(nodes[i].Subpath, i);
  std::vector<std::vector<size_t>> children(nodes.size());
  std::vector<size_t> top;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string& sub = nodes[i].Subpath;
    const size_t slash = sub.rfind('/');
    auto parent = nodes[i].Depth == 0 || slash == std::string::npos
                      ? by_subpath.end()
                      : by_subpath.find(std::string_view(sub).substr(0, slash));
    if (parent != by_subpath.end() && parent->second != i) {
      children[parent->second].push_back(i);
    } else {
      top.push_back(i);
    }
  }
  std::vector<PathNode> out;
  out.reserve(top.size());
  for (size_t i : top) out.push_back(nest(i, nodes, children));
  sortPathNodes(out);
  return out;
}

// Caches each tree under pathTree plus folder_id, so the whole-library tree and each folder's tree
// are held separately. The lambda builds a tree through pathTreeUncached.
Result<std::shared_ptr<const std::vector<PathNode>>> DB::pathTree(int64_t folder_id) {
  return rcache().Get<std::vector<PathNode>>(CKey("pathTree", folder_id),
                                             [&] { return pathTreeUncached(folder_id); });
}

Result<std::shared_ptr<const std::vector<PathNode>>> DB::PathTree() { return pathTree(0); }

Result<std::shared_ptr<const std::vector<PathNode>>> DB::PathTreeForFolder(int64_t folder_id) {
  return pathTree(folder_id);
}

Result<std::vector<std::string>> DB::PathSegmentNames() {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(
      "SELECT segment, COUNT(DISTINCT sample_id) c FROM sample_path_segments GROUP BY segment ORDER BY c DESC, segment");
  if (!st) return Fail(st.error());
  auto rows = segmentRows(*st);
  if (!rows) return Fail(rows.error());
  std::vector<std::string> out;
  out.reserve(rows->size());
  for (auto& r : *rows) out.push_back(std::move(r.Segment));
  return out;
}

// A limit below 1 becomes 40, and one above 500 becomes 500. With a non-empty trimmed query, the
// pattern binds to parameter 1 and the limit to parameter 2; without a query, the limit is
// parameter 1. For kick_ the pattern is %kick\_%.
Result<std::vector<PathSegment>> DB::SearchPathSegments(std::string_view query, int limit) {
  const std::string q(utf8::TrimSpace(query));
  if (limit < 1) limit = 40;
  if (limit > 500) limit = 500;
  std::string sql = "SELECT segment, COUNT(DISTINCT sample_id) c FROM sample_path_segments";
  if (!q.empty()) sql += " WHERE segment LIKE ? ESCAPE '\\'";
  sql += " GROUP BY segment ORDER BY c DESC, segment LIMIT ?";
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  auto st = (*lease)->Prepare(sql);
  if (!st) return Fail(st.error());
  int i = 1;
  if (!q.empty()) st->Bind(i++, "%" + likeEscape(q) + "%");
  st->Bind(i, static_cast<int64_t>(limit));
  return segmentRows(*st);
}

// Counts distinct names across the whole library, with no folder filter.
Result<int64_t> DB::CountPathSegments() {
  auto lease = reader();
  if (!lease) return Fail(lease.error());
  return (*lease)->QueryInt("SELECT COUNT(DISTINCT segment) FROM sample_path_segments");
}

// Leaves write no children field.
void WriteValue(json::Writer& w, const PathNode& n) {
  w.BeginObject();
  w.Field("segment", n.Segment);
  w.Field("subpath", n.Subpath);
  w.Field("depth", n.Depth);
  w.Field("count", n.Count);
  if (!n.Children.empty()) w.Field("children", n.Children);
  w.EndObject();
}

void WriteValue(json::Writer& w, const PathSegment& s) {
  w.BeginObject();
  w.Field("segment", s.Segment);
  w.Field("count", s.Count);
  w.EndObject();
}

}  // namespace mt::db
