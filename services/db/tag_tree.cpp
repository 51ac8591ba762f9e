// The tag tree: tags nested by parent with counts rolled up over subtrees.
#include <algorithm>
#include <unordered_map>

#include "services/db/db.h"

namespace mt::db {
namespace {

// Builds the subtree of `index` from the child lists, rolling counts up and
// sorting each level by roll-up count descending, then name.
TagNode buildNode(size_t index, const std::vector<Tag>& tags, const std::vector<std::vector<size_t>>& children) {
  TagNode n{tags[index], tags[index].Count, {}};
  n.Children.reserve(children[index].size());
  for (size_t c : children[index]) {
    n.Children.push_back(buildNode(c, tags, children));
    n.RollupCount += n.Children.back().RollupCount;
  }
  std::stable_sort(n.Children.begin(), n.Children.end(), [](const TagNode& a, const TagNode& b) {
    if (a.RollupCount != b.RollupCount) return a.RollupCount > b.RollupCount;
    return a.T.Name < b.T.Name;
  });
  return n;
}

}  // namespace

Result<std::vector<TagNode>> DB::ListTagTree() { return ListTagTreeFiltered(SampleFilter{}); }

Result<std::vector<TagNode>> DB::ListTagTreeFiltered(const SampleFilter& f) {
  auto tags = ListTagsFiltered(f);
  if (!tags) return Fail(tags.error());
  std::unordered_map<int64_t, size_t> pos;
  for (size_t i = 0; i < tags->size(); ++i) pos[(*tags)[i].ID] = i;
  std::vector<std::vector<size_t>> children(tags->size());
  std::vector<size_t> roots;
  for (size_t i = 0; i < tags->size(); ++i) {
    const auto& parent = (*tags)[i].ParentID;
    auto it = parent ? pos.find(*parent) : pos.end();
    if (it != pos.end()) {
      children[it->second].push_back(i);
    } else {
      roots.push_back(i);
    }
  }
  // Tags on a loop of parents hang below no root and are never reached.
  std::vector<TagNode> out;
  out.reserve(roots.size());
  for (size_t r : roots) out.push_back(buildNode(r, *tags, children));
  std::stable_sort(out.begin(), out.end(), [](const TagNode& a, const TagNode& b) {
    if (a.RollupCount != b.RollupCount) return a.RollupCount > b.RollupCount;
    return a.T.Name < b.T.Name;
  });
  return out;
}

}  // namespace mt::db
