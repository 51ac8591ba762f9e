// Decode throughput of 90-second WAV, FLAC and MP3 files, beside ffmpeg
// decoding the same files to nothing in the same run. Run: make bench, then
// build-bench/bench/analysis_bench. The files are made at start by sox, flac
// and lame in a temporary folder; the ratio table comes after the
// benchmarks (aim: a ratio at or below 1, no slower than ffmpeg).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "base/textfmt.h"
#include "services/analysis/decode.h"
#include "testing/temp_dir.h"

namespace mt::analysis {
namespace {

struct Input {
  std::string format;
  std::string path;
};

bool Run(const std::vector<std::string>& argv) {
  process::Command cmd;
  cmd.argv = argv;
  auto r = process::Run(Background(), cmd);
  if (!r || !r->Success()) {
    std::fprintf(stderr, "analysis_bench: %s failed\n", argv[0].c_str());
    return false;
  }
  return true;
}

const std::vector<Input>& Inputs() {
  static testing::TempDir* dir = new testing::TempDir("mt-analysis-bench");
  static const std::vector<Input> inputs = [] {
    const std::string wav = dir->Join("music.wav");
    // Pink noise under a tone sweep: something the encoders must work on.
    Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "90", "pinknoise", "synth", "90", "sine",
         "mix", "100-4000", "gain", "-6"});
    Run({"flac", "-s", "-f", "-o", dir->Join("music.flac"), wav});
    Run({"lame", "--silent", "-b", "192", wav, dir->Join("music.mp3")});
    return std::vector<Input>{{"wav", wav}, {"flac", dir->Join("music.flac")}, {"mp3", dir->Join("music.mp3")}};
  }();
  return inputs;
}

void BM_Decode(benchmark::State& state) {
  const Input& in = Inputs()[size_t(state.range(0))];
  state.SetLabel(in.format);
  for (auto _ : state) {
    auto d = Decode(in.path);
    if (!d) state.SkipWithError(d.error().Message().c_str());
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ffmpeg(benchmark::State& state) {
  const Input& in = Inputs()[size_t(state.range(0))];
  state.SetLabel(in.format);
  for (auto _ : state) Run({"ffmpeg", "-v", "quiet", "-i", in.path, "-f", "null", "-"});
}
BENCHMARK(BM_Ffmpeg)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class F>
double MedianSeconds(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void PrintRatios() {
  std::fputs(Sprintf("\n%-6s %12s %12s %8s\n", "format", "Decode ms", "ffmpeg ms", "ratio").c_str(), stdout);
  for (const Input& in : Inputs()) {
    const double ours = MedianSeconds([&] { benchmark::DoNotOptimize(Decode(in.path)); });
    const double theirs = MedianSeconds([&] { Run({"ffmpeg", "-v", "quiet", "-i", in.path, "-f", "null", "-"}); });
    std::fputs(Sprintf("%-6s %12.1f %12.1f %8.2f\n", in.format, ours * 1e3, theirs * 1e3, ours / theirs).c_str(), stdout);
  }
}

}  // namespace
}  // namespace mt::analysis

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  mt::analysis::Inputs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  mt::analysis::PrintRatios();
  return 0;
}
