// Track matching: analyse a dropped file and rank the samples or tracks
// that fit it. Key, tempo and category only decide who is a candidate; the
// ranking is always by sound within the candidates.
#include "services/library/match_track.h"

#include "base/paths.h"
#include "base/textfmt.h"
#include "services/ai/tagger.h"
#include "services/analysis/features.h"
#include "services/library/service.h"

namespace mt::library {
namespace {

// Copies the detected facts into the reply record. CompatibleKeys is filled only when a key was
// found, so an empty Key leaves it absent and the key filter then restricts nothing.
TrackAnalysis describe(const std::string& path, const analysis::Features& f) {
  TrackAnalysis a;
  a.Path = path;
  a.Name = paths::Base(path);
  a.Key = f.Key;
  a.Scale = f.Scale;
  a.KeyConf = f.KeyConf;
  a.BPM = f.BPM;
  a.BPMConf = f.BPMConf;
  a.Duration = f.TotalDuration;  // the whole file, not the decoded part
  if (!f.Key.empty()) a.CompatibleKeys = analysis::CompatibleKeys(f.Key, f.Scale);
  return a;
}

// The tagger's names for the file; absent when it fails.
std::optional<std::vector<std::string>> proposedTags(ai::Tagger& tagger, const std::string& path,
                                                     const analysis::Features& f) {
  ai::SampleMeta meta;
  meta.Name = paths::Base(path);
  meta.Folder = paths::Dir(path);
  meta.Duration = f.TotalDuration;
  meta.Key = f.Key;
  meta.Scale = f.Scale;
  meta.BPM = f.BPM;
  meta.Brightness = f.Brightness;
  meta.IsLoop = f.IsLoop;
  auto outcome = tagger.Tag(Background(), meta);
  // A failed tagging gives no tags rather than a failed match, so the category filter then
  // restricts nothing.
  if (outcome.error) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(outcome.tags.size());
  for (const auto& t : outcome.tags) names.push_back(t.Name);
  return names;
}

}  // namespace

MatchCandidates matchCandidates(const TrackAnalysis& a, const MatchOpts& opts) {
  MatchCandidates c;
  if (opts.UseKeyFilter && a.CompatibleKeys) {
    for (const auto& k : *a.CompatibleKeys) c.KeyScales.push_back({k.Key, k.Scale});
  }
  // With BPM 100 and the default tolerance 0.06, the window is 0.94 * 100 / 2 = 47 up to 1.06 * 2
  // * 100 = 212. A tempo of 0 or less sets no window.
  if (opts.UseBPMFilter && a.BPM > 0) c.Tempo = MatchTempoRange(a.BPM, opts.tolerance());
  // Tags are copied only when the target is not "tracks", so a track search never filters by
  // category.
  if (opts.Target != "tracks" && opts.UseCategoryFilter && a.Tags) c.Tags = *a.Tags;
  return c;
}

// Analysis comes first, then tags, then the database check. The empty path fails before any
// analysis, and an analysis failure is wrapped with the quoted path.
Result<MatchResult> Service::MatchTrack(const std::string& path, const MatchOpts& opts) {
  if (path.empty()) return Fail("empty path");
  auto features = analysis::Analyze(path);
  if (!features) return Fail(Errorf("analyze %q: %w", path, features.error()));
  MatchResult res;
  res.Analysis = describe(path, *features);
  if (ai::Tagger* t = tagger()) res.Analysis.Tags = proposedTags(*t, path, *features);
  // Nothing can be ranked without an embedding. The reply then carries only the analysis, with
  // both lists absent, and a missing database is not reported.
  if (features->Embedding.empty()) return res;
  if (store_ == nullptr) return Fail("no library database");

  MatchCandidates cand = matchCandidates(res.Analysis, opts);
  const std::vector<float>& vec = features->Embedding;

  // Only the exact string "tracks" searches tracks; any other Target, including empty, searches
  // samples.
  if (opts.Target == "tracks") {
    db::TrackFilter f;
    f.KeyScales = std::move(cand.KeyScales);
    if (cand.Tempo) {
      f.BPMMin = cand.Tempo->Min;
      f.BPMMax = cand.Tempo->Max;
    }
    // The filter yields candidate IDs, and ranking by sound runs only within them. An empty ID
    // list gives an empty list of tracks, not the whole library.
    auto ids = store_->ListTrackIDs(f);
    if (!ids) return Fail(Errorf("filter track candidates: %w", ids.error()));
    auto ranked = store_->SimilarTracksToVectorInIDs(vec, *ids, opts);
    if (!ranked) return Fail(Errorf("rank track candidates: %w", ranked.error()));
    res.Tracks = std::move(*ranked);
    return res;
  }

  db::SampleFilter f;
  f.KeyScales = std::move(cand.KeyScales);
  if (cand.Tempo) {
    f.BPMMin = cand.Tempo->Min;
    f.BPMMax = cand.Tempo->Max;
  }
  if (!cand.Tags.empty()) {
    f.Tags = std::move(cand.Tags);
    // A sample passes when it carries any one of the proposed tags, not all of them.
    f.TagMode = "any";
  }
  auto ids = store_->ListSampleIDs(f);
  if (!ids) return Fail(Errorf("filter candidates: %w", ids.error()));
  auto ranked = store_->SimilarToVectorInIDs(vec, *ids, opts);
  if (!ranked) return Fail(Errorf("rank candidates: %w", ranked.error()));
  res.Samples = std::move(*ranked);
  return res;
}

}  // namespace mt::library
