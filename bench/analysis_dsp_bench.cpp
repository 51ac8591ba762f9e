// Whole-file analysis cost and accuracy, run as one process:
//
//   1. CPU seconds of a full analysis (features, embedding, key, tempo,
//      structure, energy) of a 90 s stereo 44.1 kHz file and of a 2 s
//      one-shot, and of the spectrogram and mix report of the same files,
//      printed beside `aubio tempo` on the same files in the same run;
//   2. how many keys and tempi of the rendered music fixtures (known key,
//      known tempo, and their codec round trips) come out right.
//
// The CPU time counts every thread of the analysis (the four passes run on
// threads of their own) and excludes nothing; the aubio figure is the child
// process's user + system time.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "services/analysis/energy.h"
#include "services/analysis/features.h"
#include "services/analysis/mix_report.h"
#include "services/analysis/rendered_fixtures.h"
#include "services/analysis/spectrogram.h"

namespace mt::analysis {
namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double CpuSelf() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

double CpuChildren() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

template <class F>
double Cpu(int repeats, F&& f) {
  const double start = CpuSelf();
  for (int i = 0; i < repeats; ++i) f();
  return (CpuSelf() - start) / repeats;
}

double AubioCpu(const std::string& path, int repeats) {
  const double start = CpuChildren();
  for (int i = 0; i < repeats; ++i) {
    if (auto r = rendered::RunTool({"aubio", "tempo", path}); !r) {
      std::printf("aubio tempo failed: %s\n", r.error().Message().c_str());
      return -1;
    }
  }
  return (CpuChildren() - start) / repeats;
}

int Run() {
  const std::string dir = rendered::CacheDir();
  // A 90 s drum pattern at 128 BPM, rendered like the test fixtures, and a
  // 2 s plucked one-shot.
  const rendered::TempoFixture long_fixture{"bench_90s", 128, 48};
  auto long_wav = rendered::TempoWav(dir, long_fixture);
  const std::string shot = dir + "/bench_oneshot_2s.wav";
  auto shot_made = rendered::Exists(shot) ? Result<void>{}
                                          : rendered::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", shot,
                                                               "synth", "2", "pluck", "C3", "fade", "q", "0", "2", "1.8"});
  if (!long_wav || !shot_made) {
    std::printf("fixtures failed: %s\n", (!long_wav ? long_wav.error() : shot_made.error()).Message().c_str());
    return 1;
  }

  std::printf("%-22s %12s %12s %12s %12s %8s\n", "file", "analysis s", "spectro s", "mix s", "aubio s", "ratio");
  struct Item {
    const char* label;
    std::string path;
    int repeats;
  };
  for (const Item& it : {Item{"90 s stereo 44.1 kHz", *long_wav, 3}, Item{"2 s one-shot", shot, 20}}) {
    // Warm the caches (tables, twiddles) once, outside the measure.
    (void)AnalyzeTrack(it.path);
    const double analysis = Cpu(it.repeats, [&] {
      auto t = AnalyzeTrack(it.path);
      if (t) (void)EnergyScore(&t->features);
    });
    const double spectro = Cpu(it.repeats, [&] { (void)ComputeSpectrogram(it.path, 1200, 600, 0); });
    const double mix = Cpu(it.repeats, [&] { (void)AnalyzeMix(it.path); });
    const double aubio = AubioCpu(it.path, it.repeats);
    std::printf("%-22s %12.3f %12.3f %12.3f %12.3f %8.2f\n", it.label, analysis, spectro, mix, aubio,
                aubio > 0 ? analysis / aubio : 0.0);
  }
  std::printf("(ratio = our analysis / aubio tempo; aim: 90 s file under 0.5 CPU-s)\n\n");

  int keys_right = 0, keys_total = 0, tempi_right = 0, tempi_total = 0;
  std::vector<std::string> exts = {".wav"};
  for (const std::string& e : rendered::CodecExtensions()) exts.push_back(e);
  for (const auto& k : rendered::KeyFixtures()) {
    auto wav = rendered::KeyWav(dir, k);
    if (!wav) continue;
    for (const std::string& ext : exts) {
      auto path = ext == ".wav" ? Result<std::string>(*wav) : rendered::Encode(*wav, ext);
      if (!path) continue;
      auto f = Analyze(*path);
      const bool right = f && f->Key == k.key && f->Scale == (k.minor ? "minor" : "major");
      ++keys_total;
      keys_right += right;
      std::printf("key   %-16s %-5s want %-3s %-5s got %-3s %-5s conf %.2f %s\n", k.name.c_str(), ext.c_str(),
                  k.key.c_str(), k.minor ? "minor" : "major", f ? f->Key.c_str() : "-", f ? f->Scale.c_str() : "-",
                  f ? f->KeyConf : 0.0, right ? "" : "WRONG");
    }
  }
  for (const auto& t : rendered::TempoFixtures()) {
    auto wav = rendered::TempoWav(dir, t);
    if (!wav) continue;
    for (const std::string& ext : exts) {
      auto path = ext == ".wav" ? Result<std::string>(*wav) : rendered::Encode(*wav, ext);
      if (!path) continue;
      auto f = Analyze(*path);
      const bool right = f && std::abs(f->BPM - t.bpm) <= 1.0;
      ++tempi_total;
      tempi_right += right;
      std::printf("tempo %-16s %-5s want %6.1f got %7.2f conf %.2f %s\n", t.name.c_str(), ext.c_str(), t.bpm,
                  f ? f->BPM : 0.0, f ? f->BPMConf : 0.0, right ? "" : "WRONG");
    }
  }
  std::printf("\nkeys right: %d of %d; tempi right (within 1 BPM): %d of %d\n", keys_right, keys_total, tempi_right,
              tempi_total);
  return 0;
}

}  // namespace
}  // namespace mt::analysis

int main() { return mt::analysis::Run(); }
