// Throughput of the name parsers over 100,000 generated sample-pack and track
// names (every scanned file passes through them). Run: make bench, then
// build-bench/bench/nameparse_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "services/analysis/nameparse/file_name.h"
#include "services/analysis/nameparse/folder.h"
#include "services/analysis/nameparse/track_name.h"

namespace mt::analysis::nameparse {
namespace {

// With 100,000 names and 25 names to a folder, the folder benchmark works on 4,000 folders.
constexpr size_t kNames = 100'000;
constexpr size_t kFolderSize = 25;

// A fixed xorshift so every run parses the same names.
struct Rng {
  // A xorshift state must never be zero, since zero shifts and xors to zero forever.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  size_t Below(size_t n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Reduces the state by modulo, so n must be nonzero.
    return static_cast<size_t>(s % n);
  }
  template <class A>
  const auto& Pick(const A& a) {
    return a[Below(a.size())];
  }
};

const std::vector<std::string>& SampleNames() {
  static const std::vector<std::string> names = [] {
    // Repeated empty entries set how often a part is absent: 3 of the 10 tempos and 2 of the 14
    // keys are empty, so about 30% of names carry no tempo.
    constexpr std::array<const char*, 8> packs{"", "PACK_", "XL ", "OS_", "VOX-", "HS ", "Deep House ", "LOFI_"};
    constexpr std::array<const char*, 12> kinds{"Kick", "Snare", "Bass Loop", "Pad", "Lead", "Vocal Chop",
                                                "Hi Hat", "Perc", "Arp", "Pluck", "Guitar Riff", "Sub 808"};
    constexpr std::array<const char*, 10> tempos{"", "", "120", "128 BPM", "140bpm", "bpm 90", "174BPM", "85", "", "95"};
    constexpr std::array<const char*, 14> keys{"", "", "Am", "F#m", "Cmaj", "Key: Ebmin", "Bb dorian", "G",
                                               "D#", "C♯min", "No Key", "Kick_C_G", "E", "Gb"};
    constexpr std::array<const char*, 4> seps{" ", "_", " - ", "-"};
    constexpr std::array<const char*, 6> exts{".wav", ".wav", ".aif", ".flac", ".mp3", ".WAV"};
    Rng rng;
    std::vector<std::string> out;
    out.reserve(kNames);
    // Draws happen in a fixed order (separator, pack, kind, number, tempo, key, extension);
    // reordering them changes every generated name.
    for (size_t i = 0; i < kNames; ++i) {
      const char* sep = rng.Pick(seps);
      std::string n = rng.Pick(packs);
      n += rng.Pick(kinds);
      n += sep;
      n += std::to_string(1 + rng.Below(40));
      // A braced list is evaluated left to right, so tempo is drawn before key; empty parts are
      // skipped so no separator doubles, giving e.g. "PACK_Kick_7_128 BPM.wav" when the key drawn
      // is empty.
      for (const char* part : {rng.Pick(tempos), rng.Pick(keys)}) {
        if (*part == '\0') continue;
        n += sep;
        n += part;
      }
      n += rng.Pick(exts);
      out.push_back(std::move(n));
    }
    return out;
  }();
  return names;
}

const std::vector<std::string>& TrackNames() {
  static const std::vector<std::string> names = [] {
    constexpr std::array<const char*, 6> artists{"Northern Lights", "DJ Sol", "Harbour Kids", "Marrow & Vale",
                                                 "A-ha Moment", "Various"};
    constexpr std::array<const char*, 6> titles{"Slow Tide", "Lumen (Original Mix)", "Paper Moon",
                                                "Night Drive", "Take-Off", "Summer Comp - 07 DJ Sol - Lumen"};
    constexpr std::array<const char*, 6> extras{"", "", " [FREE DL]", " (Radio Edit)", " [Kx7_Qw9-zT1]",
                                                " ｜ Out Now"};
    constexpr std::array<const char*, 5> prefixes{"", "01 - ", "03. ", "Premiere: ", "8374652_"};
    Rng rng;
    std::vector<std::string> out;
    out.reserve(kNames);
    // Each name is a path with a prefix, artist, a plain hyphen or en dash, title, optional extra
    // and .mp3 or .flac, e.g. "/music/01 - DJ Sol – Paper Moon.flac".
    for (size_t i = 0; i < kNames; ++i) {
      std::string n = "/music/";
      n += rng.Pick(prefixes);
      n += rng.Pick(artists);
      n += rng.Below(2) ? " - " : " – ";
      n += rng.Pick(titles);
      n += rng.Pick(extras);
      n += rng.Below(2) ? ".mp3" : ".flac";
      out.push_back(std::move(n));
    }
    return out;
  }();
  return names;
}

void BM_Parse(benchmark::State& state) {
  const auto& names = SampleNames();
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(Parse(n));
  }
  // Items are names, so one iteration counts 100,000 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_InferFolder(benchmark::State& state) {
  const auto& names = SampleNames();
  std::vector<std::vector<std::string>> folders;
  // Splits the names into consecutive groups of kFolderSize; the min keeps a shorter last group in
  // range when the count is not a multiple.
  for (size_t i = 0; i < names.size(); i += kFolderSize) {
    folders.emplace_back(names.begin() + static_cast<std::ptrdiff_t>(i),
                         names.begin() + static_cast<std::ptrdiff_t>(std::min(i + kFolderSize, names.size())));
  }
  // Every folder is inferred with the same three path segments.
  const std::vector<std::string> segments{"Deep House Pack", "Loops", "124 BPM Am"};
  for (auto _ : state) {
    for (const auto& f : folders) benchmark::DoNotOptimize(InferFolder(f, segments));
  }
  // Items count names, not folders, so the rate compares directly with BM_Parse.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_InferFolder)->Unit(benchmark::kMillisecond);

void BM_ParseTrackName(benchmark::State& state) {
  const auto& names = TrackNames();
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(ParseTrackName(n));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_ParseTrackName)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mt::analysis::nameparse

BENCHMARK_MAIN();
