// Export: each input as a mono integer WAV at a chosen rate and depth. The
// whole file is decoded through the streaming decoder (the analysis decoder
// stops after a few minutes), and each output goes through a temporary file
// so that a failed export never leaves a part behind.
#include <sys/stat.h>

#include <cerrno>

#include "base/files.h"
#include "base/paths.h"
#include "base/textfmt.h"
#include "services/analysis/resample.h"
#include "services/analysis/stream.h"
#include "services/analysis/wav_writer.h"
#include "services/player/service.h"

namespace mt::player {

namespace {

// The input's last element with ".wav" in place of its extension.
std::string replaceExt(const std::string& path) {
  std::string name = paths::Base(path);
  name.resize(name.size() - paths::Ext(name).size());
  return name + ".wav";
}

// The same file, by its cleaned path or, when both exist, by identity.
bool SameFile(const std::string& a, const std::string& b) {
  auto abs_a = paths::Abs(a);
  auto abs_b = paths::Abs(b);
  if (abs_a && abs_b && *abs_a == *abs_b) return true;
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

Result<ExportResult> Service::ExportSamples(const std::vector<std::string>& paths, const ExportOptions& options) {
  if (options.OutDir.empty()) return Fail("output directory required");
  if (auto made = files::MkdirAll(options.OutDir, 0755); !made) {
    return Fail(Errorf("create out dir: %w", made.error()));
  }
  const int bits = options.BitDepth == 24 ? 24 : 16;
  ExportResult r;
  for (const std::string& path : paths) {
    if (exportOne(path, options.SampleRate, bits, options.OutDir)) {
      r.Written.push_back(paths::Join(options.OutDir, replaceExt(path)));
    } else {
      r.Failed.push_back(path);
    }
  }
  return r;
}

Result<void> Service::exportOne(const std::string& path, int rate, int bits, const std::string& folder) {
  if (auto ok = checkAllowed(path); !ok) return Fail(ok.error());
  const std::string out = paths::Join(folder, replaceExt(path));
  if (SameFile(path, out)) return Fail(Sprintf("export would overwrite its source: %s", path));

  std::vector<double> mono;
  int source_rate = 0;
  auto streamed = analysis::streamAudio(
      path,
      [&](int, int sample_rate, int, int64_t expected) {
        source_rate = sample_rate;
        if (expected > 0) mono.reserve(static_cast<size_t>(expected));
      },
      [&](float m, float, float) { mono.push_back(m); });
  if (!streamed) return Fail(streamed.error());

  analysis::Resampled resampled = analysis::ResampleForExport(mono, source_rate, rate);
  mono = {};
  std::vector<int32_t> words;
  words.reserve(resampled.Samples.size());
  for (double v : resampled.Samples) words.push_back(analysis::PCMWord(v, bits));
  resampled.Samples = {};
  return files::WriteFileAtomic(out, analysis::EncodeWAV(resampled.SampleRate, bits, 1, words), 0644);
}

}  // namespace mt::player
