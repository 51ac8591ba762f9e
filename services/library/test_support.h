// Fixtures of this package's tests: a recording emitter, a library database
// in a temporary folder, and audio files made by sox.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "services/db/db.h"
#include "services/library/service.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::library::testsupport {

struct Event {
  std::string name;
  std::string payload;
  nlohmann::json Data() const { return payload.empty() ? nlohmann::json() : nlohmann::json::parse(payload); }
};

// Safe for concurrent calls; tests wait on it for an event.
class Recorder {
 public:
  Emitter Emit() {
    return [this](std::string_view name, std::string_view payload) {
      std::lock_guard lock(mu_);
      events_.push_back({std::string(name), std::string(payload)});
      cv_.notify_all();
    };
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits until `count` events of that name arrived (10 s at most).
  bool WaitFor(std::string_view name, int count = 1) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return countLocked(name) >= count; });
  }
  int Count(std::string_view name) {
    std::lock_guard lock(mu_);
    return countLocked(name);
  }
  void Clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  int countLocked(std::string_view name) {
    int n = 0;
    for (const auto& e : events_) n += e.name == name;
    return n;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// Waits until `pred` holds (10 s at most).
template <class P>
bool Eventually(P pred) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// A library database and a samples folder in one temporary folder, with
// HOME pointed into it.
struct Library {
  mt::testing::TempDir tmp{"mt-library"};
  mt::testing::ScopedEnv home{"HOME", tmp.Join("home")};
  std::unique_ptr<db::DB> db;
  Recorder rec;
  std::unique_ptr<Service> svc;

  Library() {
    tmp.MakeDir("home");
    auto opened = db::Open(tmp.Join("library.db"));
    if (!opened) {
      ADD_FAILURE() << opened.error().Message();
      return;
    }
    db = std::move(*opened);
    svc = NewService(db.get());
    svc->SetEmitter(rec.Emit());
  }
  ~Library() { svc.reset(); }

  int64_t Int(const std::string& sql) {
    auto lease = db->reader();
    if (!lease) return -1;
    auto v = (*lease)->QueryInt(sql);
    return v ? *v : -1;
  }
  Result<void> Exec(const std::string& sql) {
    auto lease = db->writer();
    if (!lease) return Fail(lease.error());
    return (*lease)->Exec(sql);
  }
};

// A short sine tone made by sox at `path` (parents created).
inline void Sox(const std::string& path, double seconds = 0.05, const std::string& freq = "440") {
  (void)files::MkdirAll(paths::Dir(path), 0755);
  process::Command cmd;
  cmd.argv = {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", path, "synth", std::to_string(seconds), "sine", freq};
  auto out = process::Run(Background(), cmd);
  ASSERT_TRUE(out && out->Success()) << path << ": " << (out ? out->stderr_text : out.error().Message());
}

inline void SetMTime(const std::string& path, int64_t t) {
  struct utimbuf u {static_cast<time_t>(t), static_cast<time_t>(t)};
  ASSERT_EQ(::utime(path.c_str(), &u), 0) << path;
}

}  // namespace mt::library::testsupport
