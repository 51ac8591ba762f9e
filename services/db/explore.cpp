// The explore map: points of the filter's analysed samples, positioned by
// the projection of their first six vector values and labelled with their
// category, with the key wheel, the feature correlations and the category
// breakdown beside them.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <optional>

#include "base/utf8.h"
#include "services/db/db.h"
#include "services/db/pca.h"

namespace mt::db {
namespace {

struct KeywordEntry {
  std::string_view word;
  std::string_view category;
};

// Words are matched whole and exactly, so multi-word entries only match a tag whose entire
// lower-cased name is that phrase. Lookup scans in order, and the first match wins.
constexpr std::array<KeywordEntry, 46> categoryKeywords = {{
    {"drum", "Drum"},         {"drums", "Drum"},      {"kick", "Drum"},
    {"snare", "Drum"},        {"clap", "Drum"},       {"tom", "Drum"},
    {"percussion", "Drum"},   {"perc", "Drum"},       {"cymbal", "Drum"},
    {"crash", "Drum"},        {"ride", "Drum"},       {"hihat", "Drum"},
    {"hat", "Drum"},          {"hh", "Drum"},         {"closed hihat", "Drum"},
    {"open hihat", "Drum"},   {"bass", "Bass"},       {"sub", "Bass"},
    {"808", "Bass"},          {"reese", "Bass"},      {"synth", "Synth"},
    {"lead", "Synth"},        {"pad", "Synth"},       {"pluck", "Synth"},
    {"arp", "Synth"},         {"chord", "Synth"},     {"keys", "Keys"},
    {"piano", "Keys"},        {"organ", "Keys"},      {"instrument", "Instrument"},
    {"guitar", "Instrument"}, {"strings", "Instrument"}, {"brass", "Instrument"},
    {"vocal", "Vocal"},       {"vox", "Vocal"},       {"choir", "Vocal"},
    {"fx", "FX"},             {"riser", "FX"},        {"impact", "FX"},
    {"sweep", "FX"},          {"noise", "FX"},        {"drone", "FX"},
    {"ambient", "Ambient"},   {"foley", "Ambient"},   {"field recording", "Ambient"},
    {"field-recording", "Ambient"},
}};

constexpr std::array<std::string_view, 8> descriptorTags = {"loop",   "one-shot",   "oneshot", "melodic",
                                                            "atonal", "percussive", "bright",  "dark"};

// Row values are read by column position, so the SELECT list in featureCorrelations must keep this
// order.
constexpr std::array<std::string_view, 6> correlationFeatures = {"brightness", "bpm",    "rms",
                                                                 "zcr",        "attack", "duration"};

// Roots are parentless tags of kind auto or category.
bool isCategoryRoot(const Tag& t) { return !t.ParentID && (t.Kind == "auto" || t.Kind == "category"); }

// What a tag link proposes as the sample's category.
struct Candidate {
  int64_t categoryID = 0;
  std::string categoryName;  // label, else name
  std::string color;
  int64_t subID = 0;
  std::string subName;
  bool isCategory = false;
  double confidence = 0;
};

std::string displayName(const Tag& t) { return t.Label.empty() ? t.Name : t.Label; }

}  // namespace

std::string_view categoryKeyword(std::string_view lower_word) {
  for (const auto& e : categoryKeywords) {
    if (e.word == lower_word) return e.category;
  }
  return {};
}

bool isDescriptorTag(std::string_view lower_word) {
  return std::find(descriptorTags.begin(), descriptorTags.end(), lower_word) != descriptorTags.end();
}

Result<std::vector<ExplorePoint>> DB::GetExplorePoints(const SampleFilter& f, int limit) {
  // An out-of-range limit falls back to the default rather than being clamped. For example, both 0
  // and 60000 become 8000.
  if (limit < 1 || limit > kMaxExplorePoints) limit = kDefaultExplorePoints;
  const Where w = buildWhere(f);
  std::vector<ExplorePoint> points;
  std::vector<std::vector<float>> features;
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    auto st = (*lease)->Prepare(
        "SELECT id, name, folder_id, musical_key, scale, bpm, is_loop, favorite, key_conf, bpm_conf, "
        "COALESCE(key_source,''), COALESCE(bpm_source,''), embedding FROM samples WHERE " +
        w.SQL + " AND embedding IS NOT NULL AND analyzed_at IS NOT NULL ORDER BY id LIMIT ?");
    if (!st) return Fail(st.error());
    BindAll(*st, w.Args);
    st->Bind(static_cast<int>(w.Args.size()) + 1, limit);
    for (;;) {
      auto row = st->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      std::vector<float> vec = DecodeEmbedding(st->BlobView(12));
      // Vectors shorter than six values are skipped. Longer ones are cut to six, the projection's
      // input.
      if (vec.size() < 6) continue;
      vec.resize(6);
      ExplorePoint p;
      p.ID = st->Int(0);
      p.Name = st->Text(1);
      p.FolderID = st->Int(2);
      p.Key = st->OptText(3);
      p.Scale = st->OptText(4);
      p.BPM = st->OptDouble(5);
      if (auto v = st->OptInt(6)) p.IsLoop = *v != 0;
      p.Favorite = st->Int(7) != 0;
      p.KeyConf = st->OptDouble(8);
      p.BPMConf = st->OptDouble(9);
      p.KeySource = st->Text(10);
      p.BPMSource = st->Text(11);
      p.FBright = vec[0];
      p.FRms = vec[1];
      p.FZcr = vec[2];
      p.FAttack = vec[3];
      p.FBpm = vec[4];
      p.FDur = vec[5];
      points.push_back(std::move(p));
      features.push_back(std::move(vec));
    }
  }
  // Every kept point pushed exactly one features row, so positions[i] belongs to points[i].
  const auto positions = computePCA3(features);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].X = positions[i][0];
    points[i].Y = positions[i][1];
    points[i].Z = positions[i][2];
  }
  if (auto r = resolveCategories(points); !r) return Fail(r.error());
  return points;
}

Result<void> DB::resolveCategories(std::vector<ExplorePoint>& points) {
  // With no points there are no links to read, and the tag list is not fetched.
  if (points.empty()) return {};
  auto tags = ListTags();
  if (!tags) return Fail(tags.error());
  std::unordered_map<int64_t, const Tag*> byID;
  std::unordered_map<std::string, const Tag*> roots;
  for (const Tag& t : **tags) {
    byID[t.ID] = &t;
    // Roots are keyed by lower-cased name. A later root with the same lowered name replaces the
    // earlier one.
    if (isCategoryRoot(t)) roots[utf8::ToLower(t.Name)] = &t;
  }

  // What a link to `tag_id` proposes; the same for every sample, so each
  // tag is resolved once. Empty for unknown and descriptor tags.
  auto resolve = [&](int64_t tag_id) -> std::optional<Candidate> {
    auto it = byID.find(tag_id);
    if (it == byID.end()) return std::nullopt;
    const Tag& tag = *it->second;
    const std::string lower = utf8::ToLower(tag.Name);
    if (isDescriptorTag(lower)) return std::nullopt;

    // Up the parents to the top; the subcategory is the tag just below a
    // top that has no parent.
    const Tag* top = &tag;
    const Tag* below = nullptr;
    bool reachedRoot = false;
    // visited stops the climb on a parent cycle. A cycle or an unknown parent id ends the climb
    // without reaching a root, so no subcategory is taken.
    std::vector<int64_t> visited{tag.ID};
    for (;;) {
      if (!top->ParentID) {
        reachedRoot = true;
        break;
      }
      auto parent = byID.find(*top->ParentID);
      if (parent == byID.end()) break;
      const int64_t pid = parent->second->ID;
      if (std::find(visited.begin(), visited.end(), pid) != visited.end()) break;
      visited.push_back(pid);
      below = top;
      top = parent->second;
    }
    // Example: tag "kick" whose parent is the root "Drum" gives top=Drum and sub=kick. A tag that
    // is itself parentless has no below, so sub stays null.
    const Tag* sub = reachedRoot ? below : nullptr;

    Candidate c;
    if (isCategoryRoot(*top)) {
      c.isCategory = true;
      c.categoryID = top->ID;
      c.categoryName = displayName(*top);
      c.color = top->Color;
      if (sub != nullptr) {
        c.subID = sub->ID;
        c.subName = displayName(*sub);
      }
    } else if (auto word = categoryKeyword(lower); !word.empty()) {
      c.isCategory = true;
      if (auto root = roots.find(utf8::ToLower(word)); root != roots.end()) {
        c.categoryID = root->second->ID;
        c.categoryName = displayName(*root->second);
        c.color = root->second->Color;
      } else {
        c.categoryName = std::string(word);
      }
    } else {
      // Any other tag proposes the top of its chain as a non-category candidate.
      c.categoryID = top->ID;
      c.categoryName = displayName(*top);
      c.color = top->Color;
    }
    return c;
  };
  std::unordered_map<int64_t, std::optional<Candidate>> byTag;

  // One candidate per sample: a category candidate beats any other, and
  // among equals only a strictly greater confidence replaces the held one.
  std::unordered_map<int64_t, Candidate> held;
  auto consider = [&](int64_t sample_id, int64_t tag_id, double confidence) {
    auto cached = byTag.find(tag_id);
    // Each tag is resolved once. Tags that propose nothing are cached too, as nullopt.
    if (cached == byTag.end()) cached = byTag.emplace(tag_id, resolve(tag_id)).first;
    if (!cached->second) return;
    const Candidate& c = *cached->second;
    auto [slot, inserted] = held.try_emplace(sample_id, c);
    Candidate& cur = slot->second;
    if (inserted) {
      cur.confidence = confidence;
      return;
    }
    // A category candidate beats a non-category one whatever the confidences. Between equals, only
    // a strictly greater confidence replaces the held candidate. Example: a held tag at 0.9 that
    // is not a category loses to a category at 0.1, while a held category at 0.5 keeps its place
    // against another at 0.5.
    if (c.isCategory != cur.isCategory ? c.isCategory : confidence > cur.confidence) {
      cur = c;
      cur.confidence = confidence;
    }
  };

  std::vector<int64_t> ids;
  ids.reserve(points.size());
  for (const auto& p : points) ids.push_back(p.ID);
  {
    auto lease = reader();
    if (!lease) return Fail(lease.error());
    // One statement per piece keeps large maps within the bound-variable
    // limit; pieces run in point order, so the first link met still wins.
    auto walked = QueryIDChunks(
        **lease, "SELECT st.sample_id, st.tag_id, COALESCE(st.confidence,0) FROM sample_tags st WHERE st.sample_id IN ",
        "", ids, [&](Stmt& st) -> Result<void> {
          // A null confidence arrives as 0 through the COALESCE.
          consider(st.Int(0), st.Int(1), st.Double(2));
          return {};
        });
    if (!walked) return Fail(walked.error());
  }

  for (auto& p : points) {
    auto it = held.find(p.ID);
    if (it == held.end()) continue;
    const Candidate& c = it->second;
    // CategoryID is set even when it is 0 (a keyword with no root tag). The subcategory is only
    // set when the climb found one.
    p.CategoryID = c.categoryID;
    p.Category = c.categoryName;
    p.CategoryColor = c.color;
    if (c.subID != 0) {
      p.SubcategoryID = c.subID;
      p.Subcategory = c.subName;
    }
  }
  return {};
}

std::vector<KeyWheelSlice> DB::keyWheel(const Where& w) {
  std::vector<KeyWheelSlice> out;
  auto lease = reader();
  if (!lease) return out;
  auto st = (*lease)->Prepare(
      "SELECT musical_key, COALESCE(SUM(CASE WHEN scale = 'major' THEN 1 ELSE 0 END),0), "
      "COALESCE(SUM(CASE WHEN scale = 'minor' THEN 1 ELSE 0 END),0) FROM samples WHERE " +
      w.SQL + " AND musical_key IS NOT NULL AND musical_key <> '' GROUP BY musical_key ORDER BY musical_key");
  if (!st) return out;
  BindAll(*st, w.Args);
  for (;;) {
    auto row = st->Step();
    // A step error ends the loop silently, and the slices read so far are returned.
    if (!row || !*row) break;
    out.push_back({st->Text(0), st->Int(1), st->Int(2)});
  }
  return out;
}

std::vector<FeatureCorrelation> DB::featureCorrelations(const Where& w) {
  constexpr size_t kF = correlationFeatures.size();
  // Running means and co-moments (Welford): the same r as the textbook
  // n·Σxy − Σx·Σy form, without its cancellation on large libraries of
  // Hz-scale values.
  int64_t n = 0;
  std::array<double, kF> mean{};
  // Only the upper triangle (j ≥ i) of the co-moment matrix is filled and read.
  std::array<std::array<double, kF>, kF> co{};
  {
    auto lease = reader();
    if (!lease) return {};
    // The presence tests keep off the column indexes (unary +): walking
    // most of the table in duration order costs far more than one scan.
    std::string sql = "SELECT brightness, bpm, rms, zcr, attack, duration FROM samples WHERE " + w.SQL +
                      " AND +analyzed_at IS NOT NULL";
    for (auto name : correlationFeatures) sql += " AND +" + std::string(name) + " IS NOT NULL";
    auto st = (*lease)->Prepare(sql);
    if (!st) return {};
    BindAll(*st, w.Args);
    for (;;) {
      auto row = st->Step();
      if (!row || !*row) break;
      std::array<double, kF> v{}, before{};
      for (size_t i = 0; i < kF; ++i) v[i] = st->Double(static_cast<int>(i));
      ++n;
      for (size_t i = 0; i < kF; ++i) {
        before[i] = v[i] - mean[i];
        mean[i] += before[i] / static_cast<double>(n);
      }
      for (size_t i = 0; i < kF; ++i) {
        // before is the deviation from the old mean and v[j]-mean[j] the deviation from the new
        // one. Example: the values 1 then 3 give mean 2 and co = 2·1 = 2, which is the sum of
        // squared deviations (1+1).
        for (size_t j = i; j < kF; ++j) co[i][j] += before[i] * (v[j] - mean[j]);
      }
    }
  }
  std::vector<FeatureCorrelation> out;
  // Fewer than three complete rows give no correlations at all.
  if (n < 3) return out;
  for (size_t i = 0; i < kF; ++i) {
    for (size_t j = i; j < kF; ++j) {
      const double vi = co[i][i], vj = co[j][j];
      double r = 0;
      // r = co_ij / sqrt(co_ii·co_jj). A feature with zero variance gets r=0 instead of a division
      // by zero, and the clamp absorbs rounding.
      if (vi > 0 && vj > 0) r = std::clamp(co[i][j] / std::sqrt(vi * vj), -1.0, 1.0);
      // Pairs with i == j are included, with r = 1 whenever the variance is nonzero.
      out.push_back({std::string(correlationFeatures[i]), std::string(correlationFeatures[j]), r});
    }
  }
  return out;
}

std::vector<CategorySlice> categoryBreakdown(const std::vector<ExplorePoint>& points) {
  std::vector<CategorySlice> out;
  std::map<std::string, size_t> index;
  for (const auto& p : points) {
    const std::string name = p.Category.empty() ? "Untagged" : p.Category;
    // index maps a name to its slice's position in out, so each category gets one slice, in the
    // order it is first met.
    auto [it, inserted] = index.try_emplace(name, out.size());
    if (inserted) out.push_back({0, name, "", 0});
    CategorySlice& s = out[it->second];
    ++s.Count;
    // Each point that carries an id overwrites the slice's ID, so the last such point decides it.
    // The colour instead comes from the first point that has one.
    if (p.CategoryID) s.ID = *p.CategoryID;
    if (s.Color.empty()) s.Color = p.CategoryColor;
  }
  // Names are unique keys of index, so count then name fully orders the slices.
  std::stable_sort(out.begin(), out.end(), [](const CategorySlice& a, const CategorySlice& b) {
    if (a.Count != b.Count) return a.Count > b.Count;
    return a.Name < b.Name;
  });
  return out;
}

Result<ExploreData> DB::getExploreData(const SampleFilter& f, int limit) {
  auto points = GetExplorePoints(f, limit);
  if (!points) return Fail(points.error());
  ExploreData out;
  out.Points = std::move(*points);
  // Analyzed counts only the points on the map, which the limit caps. Total below counts every
  // sample the filter matches.
  out.Analyzed = static_cast<int64_t>(out.Points.size());
  const Where w = buildWhere(f);
  {
    auto lease = reader();  // let go before the next queries take theirs
    if (lease) {
      if (auto st = (*lease)->Prepare("SELECT COUNT(*) FROM samples WHERE " + w.SQL)) {
        BindAll(*st, w.Args);
        // If the count query fails, Total stays 0 and the rest of the data is still returned.
        if (auto row = st->Step(); row && *row) out.Total = st->Int(0);
      }
    }
  }
  out.KeyWheel = keyWheel(w);
  out.Correlations = featureCorrelations(w);
  out.Categories = categoryBreakdown(out.Points);
  return out;
}

Result<std::shared_ptr<const ExploreData>> DB::GetExploreData(const SampleFilter& f, int limit) {
  // The result is kept in rcache under a key built from "explore", the filter and the limit. The
  // lambda builds it through getExploreData.
  return rcache().Get<ExploreData>(CKey("explore", f, limit), [&] { return getExploreData(f, limit); });
}

}  // namespace mt::db
