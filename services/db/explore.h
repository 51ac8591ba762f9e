// The records of the explore map (points in three dimensions with their
// categories, key wheel, feature correlations, category breakdown) and of
// the library statistics. The operations are methods of DB (db.h); the
// label-and-count runner and the key-wheel slice are shared with the track
// and MIDI libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/db/facets.h"

namespace mt::json {
class Writer;
}

namespace mt::db {

// One sample on the map.
struct ExplorePoint {
  int64_t ID = 0;
  std::string Name;
  int64_t FolderID = 0;
  std::optional<std::string> Key;
  std::optional<std::string> Scale;
  std::optional<double> BPM;
  std::optional<bool> IsLoop;
  bool Favorite = false;
  std::optional<double> KeyConf;
  std::optional<double> BPMConf;
  std::string KeySource;
  std::string BPMSource;
  std::optional<int64_t> CategoryID;  // set (possibly 0) once a category is found
  std::string Category;
  std::string CategoryColor;
  std::string Subcategory;
  std::optional<int64_t> SubcategoryID;
  float X = 0, Y = 0, Z = 0;
  // The first six values of the stored vector: the projection's input.
  float FBright = 0, FRms = 0, FZcr = 0, FAttack = 0, FBpm = 0, FDur = 0;
};

// How many items of one key are major and how many minor.
struct KeyWheelSlice {
  std::string Key;
  int64_t Major = 0;
  int64_t Minor = 0;
  bool operator==(const KeyWheelSlice&) const = default;
};

struct FeatureCorrelation {
  std::string A;
  std::string B;
  double R = 0;
};

struct CategorySlice {
  int64_t ID = 0;  // 0 when the category has no tag
  std::string Name;
  std::string Color;
  int64_t Count = 0;
  bool operator==(const CategorySlice&) const = default;
};

struct ExploreData {
  std::vector<ExplorePoint> Points;
  int64_t Total = 0;     // samples matching the filter
  int64_t Analyzed = 0;  // points on the map
  std::vector<KeyWheelSlice> KeyWheel;
  std::vector<FeatureCorrelation> Correlations;
  std::vector<CategorySlice> Categories;
};

struct LibraryStats {
  int64_t Total = 0;
  int64_t Analyzed = 0;
  int64_t PendingAnalysis = 0;
  int64_t Tagged = 0;
  int64_t Untagged = 0;
  int64_t Loops = 0;
  int64_t OneShots = 0;
  int64_t Folders = 0;
  int64_t DuplicateGroups = 0;
  double TotalDuration = 0;  // seconds
  std::vector<Bucket> Formats;
  std::vector<Bucket> SampleRates;
  std::vector<Bucket> PerFolder;
};

// The point limits of GetExplorePoints: a limit outside 1..kMaxExplorePoints
// means kDefaultExplorePoints.
inline constexpr int kDefaultExplorePoints = 8000;
inline constexpr int kMaxExplorePoints = 50000;

// The category a lower-cased tag word names ("kick" -> "Drum"), empty when
// the word is not in the table.
std::string_view categoryKeyword(std::string_view lower_word);
// Tag words that describe a sound but never decide its category.
bool isDescriptorTag(std::string_view lower_word);

// The points grouped by category (an empty one counting as "Untagged"),
// largest group first, then by name.
std::vector<CategorySlice> categoryBreakdown(const std::vector<ExplorePoint>& points);

void WriteValue(json::Writer& w, const ExplorePoint& p);
void WriteValue(json::Writer& w, const KeyWheelSlice& s);
void WriteValue(json::Writer& w, const FeatureCorrelation& c);
void WriteValue(json::Writer& w, const CategorySlice& c);
void WriteValue(json::Writer& w, const ExploreData& d);
void WriteValue(json::Writer& w, const LibraryStats& s);

}  // namespace mt::db
