// The read-side calls of the user interface that the database answers as
// it is: lists, counts, facets, trees, statistics, favourites, memos, tag
// editing and the searches from a stored sample.
#include "services/library/service.h"

namespace mt::library {
namespace {

// Every method here checks for a missing store first and returns a failure with this message,
// before any store call.
constexpr const char* kNoDatabase = "no library database";

// A parent id of 0 or less means none.
std::optional<int64_t> parentOrNone(int64_t parent_id) {
  // Example: MoveTag(5, 0) and MoveTag(5, -1) both pass nullopt, which the tests show puts the tag
  // at the top level. A positive id such as 7 passes through as the parent.
  if (parent_id <= 0) return std::nullopt;
  return parent_id;
}

}  // namespace

Result<std::vector<db::Sample>> Service::ListSamples(const db::SampleFilter& f) {
  // The answer comes straight from the store, with its error if any.
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->ListSamples(f);
}

Result<db::Sample> Service::GetSample(int64_t id) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  auto s = store_->GetSample(id);
  if (!s) return Fail(s.error());
  // The store wraps an optional sample in its result. An id with no row gives a default Sample (ID
  // 0, empty path) and success, not a failure, as the tests check.
  return s->value_or(db::Sample{});
}

Result<int64_t> Service::CountSamples() {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->CountSamples();
}

Result<db::Facets> Service::GetFacets() {
  if (store_ == nullptr) return Fail(kNoDatabase);
  auto f = store_->GetFacets();
  if (!f) return Fail(f.error());
  // The store's answer sits one level deeper than the service's result, so both levels are
  // unwrapped before the facets are returned.
  return **f;
}

Result<std::vector<db::PathNode>> Service::GetPathTree() {
  if (store_ == nullptr) return Fail(kNoDatabase);
  auto t = store_->PathTree();
  if (!t) return Fail(t.error());
  // Same double unwrap as the facets, for the whole library's path tree.
  return **t;
}

Result<std::vector<db::PathNode>> Service::GetPathTreeForFolder(int64_t folder_id) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  auto t = store_->PathTreeForFolder(folder_id);
  if (!t) return Fail(t.error());
  // A folder id with no samples gives an empty tree rather than an error, as the tests check.
  return **t;
}

Result<std::vector<std::string>> Service::GetPathSegments() {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->PathSegmentNames();
}

Result<db::TagStats> Service::GetTagStats() {
  if (store_ == nullptr) return Fail(kNoDatabase);
  auto s = store_->GetTagStats();
  if (!s) return Fail(s.error());
  return **s;
}

Result<db::FilterStats> Service::GetFilterStats(const db::SampleFilter& f) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return *store_->GetFilterStats(f);
}

Result<std::vector<db::SimilarResult>> Service::Similar(int64_t id, int k) {
  db::SimilarOpts opts;
  // Every option other than K keeps its default, so Similar is the unweighted form of
  // SimilarWeighted.
  opts.K = k;
  return SimilarWeighted(id, opts);
}

Result<std::vector<db::SimilarResult>> Service::SimilarWeighted(int64_t id, const db::SimilarOpts& opts) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->SimilarWeighted(id, opts);
}

Result<void> Service::SetFavorite(int64_t id, bool favorite) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->SetFavorite(id, favorite);
}

Result<void> Service::SetMemo(int64_t id, const std::string& memo) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->SetMemo(id, memo);
}

// The unfiltered tree is the filtered one with an empty filter, so both use one store query.
Result<std::vector<db::TagNode>> Service::ListTagTree() { return ListTagTreeFiltered(db::SampleFilter{}); }

Result<std::vector<db::TagNode>> Service::ListTagTreeFiltered(const db::SampleFilter& f) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->ListTagTreeFiltered(f);
}

Result<int64_t> Service::CreateTag(const std::string& name, const std::string& group, const std::string& source,
                                   const std::string& color, const std::string& kind, int64_t parent_id) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  // The group, source, colour and kind strings go to the store unchanged. Only the parent id is
  // turned into an optional.
  return store_->CreateTag(name, group, source, color, kind, parentOrNone(parent_id));
}

Result<void> Service::SetTagColor(int64_t tag_id, const std::string& color) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  return store_->SetTagColor(tag_id, color);
}

Result<void> Service::MoveTag(int64_t tag_id, int64_t parent_id) {
  if (store_ == nullptr) return Fail(kNoDatabase);
  // Moving to 0 or a negative id makes the tag top-level. A refused move, such as a tag under
  // itself, comes back as the store's failure.
  return store_->MoveTag(tag_id, parentOrNone(parent_id));
}

}  // namespace mt::library
