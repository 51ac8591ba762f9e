/*
 * Turns a file into a temporary WAV using an outside converter. resolveTranscoder looks on $PATH
 * for afconvert, then ffmpeg. transcodeToWAV reserves a unique temporary name and gives it to a
 * ConvertedWAV, which deletes the file on destruction. It then runs the converter under a time
 * limit.
 */
#include "services/analysis/transcode.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "base/context.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/analysis/audio_file.h"

namespace mt::analysis {

ConvertedWAV::~ConvertedWAV() {
  // An empty path means ownership moved to another object, so only one object deletes the file.
  if (!path_.empty()) ::unlink(path_.c_str());
}

Result<transcoder> resolveTranscoder() {
  if (auto p = process::LookPath("afconvert")) {
    // The output is the sixth argument here and the tenth for ffmpeg, where "-y" lets it overwrite
    // the empty file mkstemps made.
    return transcoder{*p, "afconvert", [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"-f", "WAVE", "-d", "LEI16", in, out};
                      }};
  }
  if (auto p = process::LookPath("ffmpeg")) {
    return transcoder{*p, "ffmpeg", [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"-v", "error", "-y", "-i", in, "-acodec",
                                                        "pcm_s16le", "-f", "wav", out};
                      }};
  }
  return Fail(Error(ErrUnsupportedFormat));
}

Result<ConvertedWAV> transcodeToWAV(const std::string& path) {
  auto tc = resolveTranscoder();
  if (!tc) return Fail(Errorf("m4a decode: no transcoder (install ffmpeg): %w", tc.error()));

  std::string tmpl = paths::Join(paths::TempDir(), "marrowtide-XXXXXX.wav");
  const int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) return Fail(Errorf("m4a decode: temp file: %w", PathError("open", tmpl, errno)));
  ::close(fd);
  // From here on, every failure return destroys out and deletes the file.
  ConvertedWAV out(tmpl);

  // An absolute input path: a name that starts with "-" or looks like a
  // protocol ("concat:", "http:") must not change what the converter does.
  std::string input = path;
  if (auto abs = paths::Abs(path)) input = *abs;

  process::Command cmd;
  cmd.argv.push_back(tc->path);
  for (std::string& a : tc->args(input, out.Path())) cmd.argv.push_back(std::move(a));
  process::RunOptions opts;
  opts.timeout = kConverterTimeLimit;
  auto run = process::Run(Background(), cmd, opts);
  if (!run) {
    return Fail(Errorf("m4a decode: %s: %w: %s", tc->name, run.error(), std::string_view()));
  }
  if (auto failure = run->Failure()) {
    const std::string output = run->stdout_text + run->stderr_text;
    // Standard output and error are joined and trimmed before being appended.
    return Fail(Errorf("m4a decode: %s: %w: %s", tc->name, *failure, strings::TrimSpace(output)));
  }
  // Moving out into the result clears the local's path, so the file survives for the caller.
  return out;
}

}  // namespace mt::analysis
