// The filter ranges of the sample library (facets) and the counts of one
// sample filter (filter statistics), with the tempo and duration bands. The
// operations are methods of DB (db.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mt::json {
class Writer;
}

namespace mt::db {

// A labelled count.
struct Bucket {
  std::string Label;
  int64_t Count = 0;
  bool operator==(const Bucket&) const = default;
};

// A band counts values v with Lower <= v < Upper; NULL counts in none.
struct Band {
  std::string_view Label;
  double Lower;
  double Upper;
};

// Tempo bands; the first starts above 0, so a stored tempo of 0 is in none.
inline constexpr std::array<Band, 8> bpmBuckets = {{
    {"<80", 0.0001, 80},
    {"80-100", 80, 100},
    {"100-120", 100, 120},
    {"120-140", 120, 140},
    {"140-160", 140, 160},
    {"160-180", 160, 180},
    {"180-200", 180, 200},
    {"200+", 200, 100000},
}};

inline constexpr std::array<Band, 7> durationBuckets = {{
    {"<0.5s", 0, 0.5},
    {"0.5-1s", 0.5, 1},
    {"1-2s", 1, 2},
    {"2-5s", 2, 5},
    {"5-10s", 5, 10},
    {"10-30s", 10, 30},
    {"30s+", 30, 1000000},
}};

struct Facets {
  std::vector<std::string> Keys;  // distinct stored keys, ascending
  double BPMMin = 0, BPMMax = 0;  // of analysed samples
  double DurMax = 0;
  bool HasLoop = false;
};

struct FilterStats {
  int64_t Total = 0;
  std::vector<Bucket> Keys;  // most frequent first
  std::vector<Bucket> BPM;   // one per tempo band
  std::vector<Bucket> Duration;
  int64_t Loops = 0;
  int64_t OneShots = 0;
  int64_t Analyzed = 0;
};

void WriteValue(json::Writer& w, const Bucket& b);
void WriteValue(json::Writer& w, const Facets& f);
void WriteValue(json::Writer& w, const FilterStats& s);

}  // namespace mt::db
