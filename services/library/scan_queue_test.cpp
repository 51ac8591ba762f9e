/*
 * Drives the scan queue through a hooked emitter and compares the ordered trail of events for four
 * scenarios: a lone scan, a cancel during hashing, requests made while a loop runs, and a request
 * made just after a cancel. The hook runs its callback on the emitting task at a chosen event, so
 * the requests and cancels land while the loop is busy and holds no lock. Each case waits for as
 * many scan-complete events as it expects and for the scanning flag to drop. It then destroys the
 * service, which waits for every task, before reading the events and the analysis counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "services/library/test_support.h"

namespace mt::library {
namespace {

using testsupport::Eventually;
using testsupport::Library;

// The names and phases of the events, as "name" or "name phase folder".
std::vector<std::string> sequence(Library& lib, const std::map<int64_t, std::string>& names) {
  std::vector<std::string> out;
  for (const auto& e : lib.rec.Events()) {
    if (e.name != kScanProgress) {
      out.push_back(e.name);
      continue;
    }
    auto d = e.Data();
    std::string phase = d["phase"];
    // Snapshots of the ticker depend on timing; the sequence keeps one.
    std::string line = "progress " + phase + " " + names.at(d["folderId"].get<int64_t>());
    // A hashing line equal to the one just kept is dropped, so a folder's hashing ticker of any
    // length shrinks to one entry; a hashing line for another folder or after another phase is
    // kept.
    if (phase == "hashing" && !out.empty() && out.back() == line) continue;
    out.push_back(line);
  }
  return out;
}

struct Gate {
  std::latch open{1};
  std::atomic<bool> armed{true};
};

// An emitter that records and, on the first event that `stop_at` picks,
// runs `at` on the emitting task (the scan loop holds no lock then).
void hook(Library& lib, std::function<bool(const testsupport::Event&)> stop_at, std::function<void()> at) {
  auto rec = lib.rec.Emit();
  // The flag is shared by every copy of the emitter, and exchange returns false to the first
  // matching call only, so `at` runs at most once.
  auto fired = std::make_shared<std::atomic<bool>>(false);
  lib.svc->SetEmitter([rec, stop_at, at, fired](std::string_view name, std::string_view payload) {
    // The event is recorded before `at` runs, so the trigger precedes any event that `at` causes.
    rec(name, payload);
    testsupport::Event e{std::string(name), std::string(payload)};
    if (stop_at(e) && !fired->exchange(true)) at();
  });
}

bool isPhase(const testsupport::Event& e, const std::string& phase) {
  return e.name == kScanProgress && e.Data()["phase"] == phase;
}

TEST(ScanQueue, EventSequences) {
  struct Case {
    std::string name;
    // Runs with the service, the two folder ids; returns when the loops
    // are started.
    std::function<void(Library&, int64_t a, int64_t b)> run;
    std::vector<std::string> want;
    bool analysis_started;
  };
  const std::vector<Case> cases = {
      {"one empty folder", [](Library& lib, int64_t a, int64_t) { ASSERT_TRUE(lib.svc->RescanFolder(a)); },
       {"progress walking A", "progress hashing A", "progress done A", "library:scan-complete"}, true},
      {"cancel in the middle: error record, one complete, no analysis",
       [](Library& lib, int64_t a, int64_t) {
         // Cancelling at A's first hashing record makes A's scan end in an error record; the loop
         // then sees its token done, sets cancelled and starts no enrichment or analysis.
         hook(lib, [](const auto& e) { return isPhase(e, "hashing"); }, [&lib] { lib.svc->CancelScan(); });
         ASSERT_TRUE(lib.svc->RescanFolder(a));
       },
       {"progress walking A", "progress hashing A", "progress error A", "library:scan-complete"}, false},
      {"requests during a loop: one more pass, a folder asked twice scanned once",
       [](Library& lib, int64_t a, int64_t b) {
         // These requests arrive while scanning_ is set, so they merge into pending_, which is
         // keyed by folder id: B, A, B leaves one entry per folder, and the next pass scans them
         // in id order.
         hook(lib, [](const auto& e) { return isPhase(e, "walking"); },
              [&lib, a, b] {
                ASSERT_TRUE(lib.svc->RescanFolder(b));
                ASSERT_TRUE(lib.svc->RescanFolder(a));
                ASSERT_TRUE(lib.svc->RescanFolder(b));
              });
         ASSERT_TRUE(lib.svc->RescanFolder(a));
       },
       {"progress walking A", "progress hashing A", "progress done A", "progress walking A", "progress hashing A",
        "progress done A", "progress walking B", "progress hashing B", "progress done B", "library:scan-complete"},
       true},
      {"a request after the cancel is not lost: a fresh loop scans it",
       [](Library& lib, int64_t a, int64_t b) {
         // CancelScan clears pending_ first, so B's request afterwards is queued into a fresh
         // pending_; the cancelled loop takes it as leftover and calls startScan again, which
         // gives the second scan-complete and an analysis.
         hook(lib, [](const auto& e) { return isPhase(e, "walking"); },
              [&lib, b] {
                lib.svc->CancelScan();
                ASSERT_TRUE(lib.svc->RescanFolder(b));
              });
         ASSERT_TRUE(lib.svc->RescanFolder(a));
       },
       {"progress walking A", "progress hashing A", "progress error A", "library:scan-complete", "progress walking B",
        "progress hashing B", "progress done B", "library:scan-complete"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    std::atomic<int> analyses{0};
    RunBodies bodies;
    bodies.analyze = [&](const Context&) { ++analyses; };
    lib.svc->SetRunBodies(bodies);
    auto a = lib.db->UpsertFolder(lib.tmp.MakeDir("A"));
    auto b = lib.db->UpsertFolder(lib.tmp.MakeDir("B"));
    ASSERT_TRUE(a && b);
    c.run(lib, *a, *b);
    // The number of expected scan-complete events is the number of loops that must end; the
    // cancel-then-request case needs two.
    const int completes = static_cast<int>(std::count(c.want.begin(), c.want.end(), "library:scan-complete"));
    ASSERT_TRUE(lib.rec.WaitFor(kScanComplete, completes));
    // Waiting for the flag too means no loop is still running when the service is torn down.
    ASSERT_TRUE(Eventually([&] { return !lib.svc->IsScanning(); }));
    // The destructor waits for the task group, including an analysis task started after
    // scan-complete, so the events and the counter are final when read.
    lib.svc.reset();
    EXPECT_EQ(sequence(lib, {{*a, "A"}, {*b, "B"}}), c.want);
    EXPECT_EQ(analyses.load() > 0, c.analysis_started);
  }
}

// With no loop, CancelScan finds no pending set and no cancel function, so it changes nothing and
// emits no event.
TEST(ScanQueue, CancelWhileIdleDoesNothing) {
  Library lib;
  lib.svc->CancelScan();
  EXPECT_FALSE(lib.svc->IsScanning());
  EXPECT_TRUE(lib.rec.Events().empty());
}

}  // namespace
}  // namespace mt::library
