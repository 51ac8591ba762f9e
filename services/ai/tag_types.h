// The records that a library hands to the tagger and gets back.
#pragma once

#include <string>

namespace mt::ai {

// One sample as the sample library describes it. Measures are 0 when not
// measured; Key is empty when unknown.
struct SampleMeta {
  std::string Name;    // file name
  std::string Folder;  // folder path
  double Duration = 0;  // seconds
  std::string Key;
  std::string Scale;
  double BPM = 0;
  double Brightness = 0;  // spectral centroid, Hz
  double Attack = 0;      // seconds
  double RMS = 0;
  double ZCR = 0;
  bool IsLoop = false;
  // The library folder that holds the sample, when the caller knows it. The
  // folders above it are left out of the keyword match (folderForMatching).
  std::string LibraryRoot;
};

inline constexpr double kModelConfidence = 0.9;
inline constexpr double kKeywordConfidence = 0.5;
inline constexpr const char* kSourceModel = "ai";
inline constexpr const char* kSourceKeyword = "auto";

// One proposed tag: a canonical term with its dimension, or a free word of
// the group "descriptive". Model terms carry Source "ai" and Confidence 0.9,
// keyword tags "auto" and 0.5.
struct TagResult {
  std::string Name;
  std::string Group;
  double Confidence = 0;
  std::string Source;
  friend bool operator==(const TagResult&, const TagResult&) = default;
};

// One model term after validation against the taxonomy.
struct ValidatedTag {
  std::string Name;
  std::string Dimension;
  friend bool operator==(const ValidatedTag&, const ValidatedTag&) = default;
};

}  // namespace mt::ai
