/*
 * Converts between pitch-class numbers and sharp key names, reads sharp, flat and natural
 * spellings back to pitch classes, writes a key as a two-field JSON object, and lists the keys
 * that mix with a given key by passing noteIndex's number through pitchClassName at fixed semitone
 * offsets.
 */
#include "services/analysis/key_notation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/json.h"

namespace mt::analysis {

const std::string& pitchClassName(int pitch_class) {
  static const std::array<std::string, 12> names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // The double modulo maps any int, negatives included, into 0…11: −1 gives ((−1 % 12) + 12) % 12
  // = 11, which is "B"; 15 gives 3, which is "D#".
  return names[size_t(((pitch_class % 12) + 12) % 12)];
}

std::optional<int> noteIndex(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, int>, 21> table = {{
      {"C", 0},  {"C#", 1}, {"Cb", 11}, {"D", 2},  {"D#", 3}, {"Db", 1},  {"E", 4},
      {"E#", 5}, {"Eb", 3}, {"F", 5},   {"F#", 6}, {"Fb", 4}, {"G", 7},   {"G#", 8},
      {"Gb", 6}, {"A", 9},  {"A#", 10}, {"Ab", 8}, {"B", 11}, {"B#", 0},  {"Bb", 10},
  }};
  for (const auto& [n, i] : table) {
    if (n == name) return i;
  }
  return std::nullopt;
}

void WriteValue(json::Writer& w, const KeyScale& k) {
  w.BeginObject();
  w.Field("key", k.Key);
  w.Field("scale", k.Scale);
  w.EndObject();
}

std::vector<KeyScale> CompatibleKeys(std::string_view key, std::string_view scale) {
  const std::optional<int> p = noteIndex(key);
  if (!p) return {};
  const bool minor = scale == "minor";
  const std::string s = minor ? "minor" : "major";
  // Offsets from the tonic are: relative major +3 (minor keys), relative minor +9 (major keys),
  // dominant +7 and subdominant +5, each wrapped by pitchClassName. For example, A minor (9) gives
  // relative C major (12 → 0).
  const KeyScale candidates[] = {
      {pitchClassName(*p), s},
      minor ? KeyScale{pitchClassName(*p + 3), "major"} : KeyScale{pitchClassName(*p + 9), "minor"},
      {pitchClassName(*p + 7), s},
      {pitchClassName(*p + 5), s},
  };
  std::vector<KeyScale> out;
  for (const KeyScale& c : candidates) {
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

}  // namespace mt::analysis
