// The library database at scale: a generated library of 500,000 samples
// (about 10 tags each, current-version vectors, one in fifty not yet
// analysed) and the costs that grow with
// it. MT_BENCH_SAMPLES sets another size. The brute-force scan over the same
// vectors is printed beside the index search as the baseline. Generating the
// full library (every index and the full-text table kept up) takes minutes;
// run it pinned to one core (`taskset -c 0`) for the single-core figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/db/db.h"
#include "services/db/float_blob.h"
#include "testing/temp_dir.h"

namespace {

using mt::db::DB;

struct Library {
  std::unique_ptr<mt::testing::TempDir> dir;
  std::unique_ptr<DB> db;
  std::vector<std::vector<float>> vectors;  // the same vectors, for the baseline
  std::vector<float> query;
};

int SampleCount() {
  const char* v = std::getenv("MT_BENCH_SAMPLES");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 500000;
}

template <class T>
void Check(const mt::Result<T>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().Message().c_str());
    std::exit(1);
  }
}

Library& Lib() {
  static Library lib = [] {
    Library l;
    l.dir = std::make_unique<mt::testing::TempDir>("mt-db-bench");
    auto opened = mt::db::Open(l.dir->Join("marrowtide.db"));
    if (!opened) {
      std::fprintf(stderr, "open: %s\n", opened.error().Message().c_str());
      std::exit(1);
    }
    l.db = std::move(*opened);
    const int n = SampleCount();
    auto t0 = std::chrono::steady_clock::now();
    std::mt19937 rng(42);
    std::normal_distribution<float> g;
    std::uniform_int_distribution<int> tag_of(1, 300);
    {
      auto lease = l.db->writer();
      mt::db::Conn& c = **lease;
      auto tx = mt::db::Tx::Begin(c);
      Check(c.Exec("INSERT INTO folders(id, path, added_at) VALUES(1, '/lib', 1)"), "folder");
      {
        auto tag = c.Prepare("INSERT INTO tags(id, name, tgroup, source) VALUES(?, ?, 'descriptive', 'ai')");
        for (int t = 1; t <= 300; ++t) Check(tag->Bind(1, int64_t{t}).Bind(2, "tag" + std::to_string(t)).Exec(), "tag");
        auto ins = c.Prepare(
            "INSERT INTO samples(id, path, folder_id, name, ext, size, mtime, hash, rel_path, duration, bpm, "
            "musical_key, scale, analyzed_at, embedding, embedding_version, brightness, rms, zcr, attack, is_loop) "
            "VALUES(?, ?, 1, ?, '.wav', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?)");
        static const char* const keys[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        std::uniform_real_distribution<double> unit(0, 1);
        auto link = c.Prepare("INSERT OR IGNORE INTO sample_tags(sample_id, tag_id, confidence, source) VALUES(?, ?, 0.9, 'ai')");
        l.vectors.reserve(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) {
          std::vector<float> v(mt::db::kEmbeddingDims);
          for (auto& x : v) x = g(rng);
          std::string rel = "Pack" + std::to_string(i % 500) + "/Kit" + std::to_string(i % 7);
          std::string name = "sample_" + std::to_string(i) + ".wav";
          ins->Bind(1, int64_t{i})
              .Bind(2, "/lib/" + rel + "/" + name)
              .Bind(3, name)
              .Bind(4, int64_t{1000 + i})
              .Bind(5, int64_t{1700000000 + i})
              .Bind(6, "hash" + std::to_string(i))
              .Bind(7, rel)
              .Bind(8, 0.1 + (i % 100) * 0.1)
              .Bind(9, 80.0 + i % 90)
              .Bind(10, keys[i % 12])
              .Bind(11, i % 3 == 0 ? "major" : "minor")
              .BindBlob(13, mt::db::EncodeFloat32s(v))
              .Bind(14, 200 + 8000 * unit(rng))
              .Bind(15, unit(rng))
              .Bind(16, 0.3 * unit(rng))
              .Bind(17, 0.05 * unit(rng))
              .Bind(18, int64_t{i % 4 == 0});
          // One sample in fifty still waits for its analysis.
          if (i % 50 == 0) {
            ins->BindNull(12);
          } else {
            ins->Bind(12, int64_t{1});
          }
          Check(ins->Exec(), "sample");
          for (int t = 0; t < 10; ++t) Check(link->Bind(1, int64_t{i}).Bind(2, int64_t{tag_of(rng)}).Exec(), "link");
          l.vectors.push_back(std::move(v));
        }
      }
      Check(tx->Commit(), "commit");
    }
    l.db->Optimize();
    l.db->CheckpointPassive();
    l.query = l.vectors[static_cast<size_t>(n / 2)];
    auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "generated %d samples in %.1f s\n", n, secs);
    return l;
  }();
  return lib;
}

void BM_IndexLoad(benchmark::State& state) {
  auto& l = Lib();
  for (auto _ : state) {
    l.db->markEmbeddingsDirty();
    Check(l.db->ensureIndex(l.db->emb(), "samples"), "load");
  }
  state.counters["rows"] = static_cast<double>(l.db->emb().Size());
}
BENCHMARK(BM_IndexLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The read part of a load alone: the rows and their blobs, nothing kept.
void BM_IndexLoadQueryOnly(benchmark::State& state) {
  auto& l = Lib();
  for (auto _ : state) {
    auto lease = l.db->reader();
    auto stmt = (*lease)->Prepare("SELECT id, embedding, embedding_version FROM samples WHERE embedding IS NOT NULL");
    size_t bytes = 0;
    while (*stmt->Step()) bytes += stmt->BlobView(1).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_IndexLoadQueryOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The build part of a load alone, from blobs in memory.
void BM_IndexBuildOnly(benchmark::State& state) {
  auto& l = Lib();
  std::vector<std::vector<uint8_t>> blobs;
  for (const auto& v : l.vectors) blobs.push_back(mt::db::EncodeFloat32s(v));
  for (auto _ : state) {
    mt::db::EmbIndex::Builder b;
    for (size_t i = 0; i < blobs.size(); ++i) b.Add(static_cast<int64_t>(i + 1), 2, blobs[i]);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_IndexBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Top20WeightedSearch(benchmark::State& state) {
  auto& l = Lib();
  mt::db::SimilarOpts opts{20, 1.0, 0.5, 2.0};
  auto w = mt::db::dimWeights(opts.groupWeights());
  Check(l.db->ensureIndex(l.db->emb(), "samples"), "load");
  for (auto _ : state) {
    auto r = l.db->searchEmbIndex(l.query, 2, 1, nullptr, nullptr, opts.k(), w);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Top20WeightedSearch)->Unit(benchmark::kMillisecond);

// Baseline: every vector scored with a plain weighted cosine, then the 20
// best picked by a partial sort.
void BM_BruteForceBaseline(benchmark::State& state) {
  auto& l = Lib();
  mt::db::SimilarOpts opts{20, 1.0, 0.5, 2.0};
  auto w = mt::db::dimWeights(opts.groupWeights());
  std::vector<std::pair<double, size_t>> d(l.vectors.size());
  for (auto _ : state) {
    for (size_t r = 0; r < l.vectors.size(); ++r) {
      const auto& v = l.vectors[r];
      double dot = 0, qq = 0, vv = 0;
      for (size_t i = 0; i < v.size(); ++i) {
        double a = w[i] * l.query[i], b = w[i] * v[i];
        dot += a * b;
        qq += a * a;
        vv += b * b;
      }
      d[r] = {1 - dot / (std::sqrt(qq) * std::sqrt(vv)), r};
    }
    std::partial_sort(d.begin(), d.begin() + 20, d.end());
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_BruteForceBaseline)->Unit(benchmark::kMillisecond);

// A page far down the name order, as a long scroll of the sample list asks.
void BM_DeepPage(benchmark::State& state) {
  auto& l = Lib();
  const int64_t offset = SampleCount() * 4 / 5;
  for (auto _ : state) {
    auto lease = l.db->reader();
    auto stmt = (*lease)->Prepare(
        "SELECT id, path, name, size, bpm FROM samples ORDER BY name COLLATE BINARY, id LIMIT 100 OFFSET ?");
    stmt->Bind(1, offset);
    int rows = 0;
    while (*stmt->Step()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_DeepPage)->Unit(benchmark::kMillisecond);

// The sample list as the library page asks for it: a tempo range sorted
// by tempo, its first page and one far down.
mt::db::SampleFilter TempoRange(int offset) {
  mt::db::SampleFilter f;
  f.BPMMin = 100;
  f.BPMMax = 140;
  f.SortBy = "bpm";
  f.SortDir = "desc";
  f.Limit = 100;
  f.Offset = offset;
  return f;
}

void BM_FilteredSortedFirstPage(benchmark::State& state) {
  auto& l = Lib();
  const auto f = TempoRange(0);
  for (auto _ : state) {
    auto r = l.db->ListSamples(f);
    Check(r, "list");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FilteredSortedFirstPage)->Unit(benchmark::kMillisecond);

void BM_FilteredSortedPageAt100k(benchmark::State& state) {
  auto& l = Lib();
  const auto f = TempoRange(100000);
  for (auto _ : state) {
    auto r = l.db->ListSamples(f);
    Check(r, "list");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FilteredSortedPageAt100k)->Unit(benchmark::kMillisecond);

// The uncached computations behind the cached getters: what a miss costs.
void BM_TagTree(benchmark::State& state) {
  auto& l = Lib();
  for (auto _ : state) {
    auto r = l.db->ListTagTree();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TagTree)->Unit(benchmark::kMillisecond);

void BM_FilterStats(benchmark::State& state) {
  auto& l = Lib();
  const auto f = TempoRange(0);
  for (auto _ : state) {
    auto r = l.db->getFilterStats(f);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FilterStats)->Unit(benchmark::kMillisecond);

// The tag list comes from the result cache, as it does on the page.
void BM_ExploreMap(benchmark::State& state) {
  auto& l = Lib();
  Check(l.db->ListTags(), "tags");
  for (auto _ : state) {
    auto r = l.db->getExploreData(mt::db::SampleFilter{}, 8000);
    Check(r, "explore");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ExploreMap)->Unit(benchmark::kMillisecond);

void BM_LibraryStats(benchmark::State& state) {
  auto& l = Lib();
  for (auto _ : state) {
    auto r = l.db->getLibraryStats();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LibraryStats)->Unit(benchmark::kMillisecond);

void BM_PendingAnalysisPage(benchmark::State& state) {
  auto& l = Lib();
  for (auto _ : state) {
    auto r = l.db->PendingAnalysis(0);
    Check(r, "pending");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PendingAnalysisPage)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
  auto& l = Lib();
  (void)l.db->ListFolders();
  for (auto _ : state) {
    auto r = l.db->ListFolders();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
