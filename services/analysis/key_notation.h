// How the program writes musical keys (sharp names, "major"/"minor") and
// which keys mix well with one another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mt::json {
class Writer;
}

namespace mt::analysis {

// "C", "C#", … "B" for pitch classes 0 … 11 (sharps only).
const std::string& pitchClassName(int pitch_class);

// The pitch class of an accepted key name ("C", "C#", "Db", "B#", "Cb", …),
// matched exactly and case-sensitively; none for anything else.
std::optional<int> noteIndex(std::string_view name);

struct KeyScale {
  std::string Key;    // a sharp pitch-class name
  std::string Scale;  // "major" or "minor"
  bool operator==(const KeyScale&) const = default;
};
// {"key": …, "scale": …}
void WriteValue(json::Writer& w, const KeyScale& k);

// The key itself, its relative key, its dominant and its subdominant, in
// that order, each with its sharp name. A scale other than exactly "minor"
// counts as "major"; a key name that is not accepted gives an empty list.
std::vector<KeyScale> CompatibleKeys(std::string_view key, std::string_view scale);

}  // namespace mt::analysis
