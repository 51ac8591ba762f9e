// Whole-library scan timings: a generated tree of small WAV files on a
// memory file system, scanned once from nothing and once unchanged, each
// printed beside `find DIR -type f | wc -l` and `xxhsum` over the same
// files. MT_BENCH_FILES sets the file count (100,000 by default),
// MT_BENCH_DIR the parent folder (/dev/shm by default).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "services/db/db.h"
#include "services/library/service.h"

using namespace mt;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes a 244-byte PCM WAV: a 44-byte RIFF header then 200 data bytes; the RIFF size at offset 4
// is 244 less the 8 bytes of tag and size field, so 236.
void writeWav(const std::string& path, int seed) {
  std::string data(44 + 200, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
  };
  data.replace(0, 4, "RIFF");
  put32(4, static_cast<uint32_t>(data.size() - 8));
  data.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  // Fields are little-endian, two 16-bit values packed per word: format 1 (PCM) with one channel,
  // then 22050 Hz, a byte rate of 22050 × 2 = 44100, and block align 2 with 16 bits per sample.
  put32(20, 1 | (1 << 16));
  put32(24, 22050);
  put32(28, 44100);
  put32(32, 2 | (16 << 16));
  data.replace(36, 4, "data");
  put32(40, 200);
  // The bytes shift with seed, so neighbouring files differ in content.
  for (int i = 0; i < 200; ++i) data[44 + i] = static_cast<char>((seed * 31 + i) & 0xff);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// The time includes starting the shell; a failure is only printed, and the time is still returned.
double timeShell(const std::string& script) {
  auto t = std::chrono::steady_clock::now();
  process::Command cmd;
  cmd.argv = {"sh", "-c", script};
  auto out = process::Run(Background(), cmd);
  if (!out || !out->Success()) std::fprintf(stderr, "failed: %s\n", script.c_str());
  return seconds(t);
}

}  // namespace

int main() {
  const int n = std::getenv("MT_BENCH_FILES") ? std::atoi(std::getenv("MT_BENCH_FILES")) : 100000;
  const std::string parent = std::getenv("MT_BENCH_DIR") ? std::getenv("MT_BENCH_DIR") : "/dev/shm";
  const std::string dir = paths::Join(parent, "mt-library-bench");
  (void)files::RemoveAll(dir);
  const std::string tree = paths::Join(dir, "tree");
  // Files go 1000 to a folder: file 2500 lands in d2, which was created when i reached 2000.
  for (int i = 0; i < n; ++i) {
    std::string sub = paths::Join(tree, "d" + std::to_string(i / 1000));
    if (i % 1000 == 0) (void)files::MkdirAll(sub, 0755);
    writeWav(paths::Join(sub, "s" + std::to_string(i) + ".wav"), i);
  }
  auto db = db::Open(paths::Join(dir, "library.db"));
  if (!db) return 1;
  auto svc = library::NewService(db->get());
  std::mutex mu;
  std::condition_variable cv;
  int completes = 0;
  // Set before any scan starts so no completion is missed; only scan-complete events are counted.
  svc->SetEmitter([&](std::string_view name, std::string_view) {
    if (name != library::kScanComplete) return;
    std::lock_guard lock(mu);
    ++completes;
    cv.notify_all();
  });
  // Returns once the running count of completions reaches want: 1 for the first scan, 2 for the
  // rescan. The wait's predicate also covers a completion that arrives before the wait begins.
  auto scan = [&](int want) {
    auto t = std::chrono::steady_clock::now();
    if (want == 1) {
      if (!svc->AddFolder(tree)) std::abort();
    } else {
      (void)svc->RescanAll();
    }
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return completes >= want; });
    return seconds(t);
  };
  const double first = scan(1);
  const double xxh = timeShell("find '" + tree + "' -type f -print0 | xargs -0 xxhsum > /dev/null");
  const double rescan = scan(2);
  const double find = timeShell("find '" + tree + "' -type f | wc -l > /dev/null");
  std::printf("files %d\nfirst scan %.3fs  xxhsum %.3fs  ratio %.2f (aim <= 1.5)\n", n, first, xxh, first / xxh);
  std::printf("unchanged rescan %.3fs  find %.3fs  ratio %.2f (aim <= 3)\n", rescan, find, rescan / find);
  // The service is dropped before the database it was built on is closed, and the files are
  // removed last.
  svc.reset();
  (void)(*db)->Close();
  (void)files::RemoveAll(dir);
  return 0;
}
