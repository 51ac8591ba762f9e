/*
 * Add lower-cases and trims each name and skips names already taken. A name without a group is
 * resolved through canon_, becoming a term's name and dimension or else a descriptive word. Tags
 * whose dimension is outside allowed_ are then dropped. Take moves the list out.
 */
#include "services/ai/tag_list.h"

#include "base/strings.h"
#include "base/utf8.h"

namespace mt::ai {

TagList::TagList(Canonicaliser canon, const std::set<std::string>* allowed)
    : canon_(std::move(canon)), allowed_(allowed) {
  tags_.reserve(8);
}

void TagList::Add(std::string_view raw, std::string group, const char* source,
                  double confidence) {
  const std::string lowered = utf8::ToLower(raw);
  std::string name(strings::TrimSpace(lowered));
  // A name that trims to empty, or one already taken, adds nothing.
  if (name.empty() || taken_.contains(name)) return;
  if (group.empty()) {
    // The canonical name can differ from the raw one, so it is checked again; two spellings of the
    // same term then appear once.
    if (auto term = canon_(name)) {
      name = term->Name;
      if (taken_.contains(name)) return;
      group = term->Dimension;
    } else {
      group = std::string(kDescriptiveGroup);
    }
  }
  // Descriptive tags always pass. A rejected tag is not recorded as taken, so a later Add of the
  // same name with an allowed group still succeeds.
  if (allowed_ != nullptr && group != kDescriptiveGroup && !allowed_->contains(group)) return;
  taken_.insert(name);
  tags_.push_back({std::move(name), std::move(group), confidence, source});
}

void TagList::AddKeywords(const std::vector<std::string>& keywords) {
  for (const std::string& k : keywords) Add(k, "", kSourceKeyword, kKeywordConfidence);
}

const std::set<std::string>& trackDimensions() {
  // The set is built on first use and shared by every caller.
  static const std::set<std::string> dims = {"genre", "mood", "character", "effect", "gear"};
  return dims;
}

}  // namespace mt::ai
