// The result list of one tagged item, as every tagging path builds it: names
// lower-cased and trimmed, each name taken once, a name without a group
// canonicalised (or else a "descriptive" word), and, for items of a kind
// that allows only some dimensions, tags of other dimensions dropped.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/ai/tag_types.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {

class TagList {
 public:
  // `canon` resolves names that come without a group; `allowed` (may be
  // null: every dimension) must outlive the list.
  explicit TagList(Canonicaliser canon = canonicalTerm,
                   const std::set<std::string>* allowed = nullptr);

  // Adds one tag. A name already taken, or naming a term already taken, is
  // skipped; so is a tag whose group is a dimension outside `allowed`,
  // without taking its name.
  void Add(std::string_view raw, std::string group, const char* source, double confidence);
  // Each keyword tag without a group, "auto", 0.5.
  void AddKeywords(const std::vector<std::string>& keywords);

  std::vector<TagResult> Take() { return std::move(tags_); }

 private:
  Canonicaliser canon_;
  const std::set<std::string>* allowed_;
  std::vector<TagResult> tags_;
  std::set<std::string> taken_;
};

// The dimensions a full track may be tagged with: genre, mood, character,
// effect and gear.
const std::set<std::string>& trackDimensions();

}  // namespace mt::ai
