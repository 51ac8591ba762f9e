/*
 * Tests UpdaterService against a fake update host. Each test gets a service from the fixture and
 * sets the host's manifest and download answers for one scenario. It then calls CheckForUpdate,
 * DownloadAndApply or the start and stop hooks. Finally it inspects the result, the state, the
 * pending offer, the last error, the recorded broadcasts, the log lines and the temporary folder.
 * Broadcasts can come from a thread of the service, so they are recorded under a mutex and read
 * back as a copy.
 */
#include "services/update_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http_client.h"
#include "base/sha256.h"
#include "base/strings.h"
#include "testing/fake_update_server.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace mt::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mt::testing::FakeUpdateServer;

// One recorded broadcast, with its payload parsed and its arrival time, so the gaps between
// progress events can be measured.
struct Event {
  std::string name;
  nlohmann::json payload;
  std::chrono::steady_clock::time_point at;
};

// An updater at "0.1.20" against a fake update host, with its downloads in a
// temporary folder of the test and every broadcast recorded.
class UpdaterTest : public ::testing::Test {
 protected:
  // The fake host's manifest address makes every check reach the test server, and the test's own
  // temporary folder lets TempFolderEmpty show that downloads are removed.
  UpdaterOptions Options() {
    UpdaterOptions o;
    o.manifest_url = server_.ManifestURL();
    o.current_version = "0.1.20";
    o.temp_dir = tmp_.Path();
    return o;
  }
  std::unique_ptr<UpdaterService> Make(UpdaterOptions o) {
    auto u = std::make_unique<UpdaterService>(std::move(o));
    // The callback may run on the download thread or the loop thread, so each append takes mu_.
    u->SetBroadcast([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mu_);
      events_.push_back({name, nlohmann::json::parse(payload), std::chrono::steady_clock::now()});
    });
    return u;
  }
  std::unique_ptr<UpdaterService> Make() { return Make(Options()); }
  // Serves `body` as the release "0.2.0" with `checksum` (the right one when
  // empty) and the manifest size `size` (the body's when negative).
  void Offer(const std::string& body, std::string checksum = "", int64_t size = -1) {
    // An empty checksum means the right one, so a case that needs no checksum at all must set the
    // manifest directly, as DownloadFailures does.
    if (checksum.empty()) checksum = Sha256Hex(body);
    // A negative size means the body's length, e.g. a 300 KiB body gives a manifest size of
    // 307200.
    server_.SetManifest({200, FakeUpdateServer::ManifestJSON("0.2.0", server_.URL("/download/r.tar.gz"),
                                                             size < 0 ? int64_t(body.size()) : size, checksum)});
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Each download makes its own folder inside tmp_, so an empty tmp_ shows that folder was removed
  // whatever the outcome.
  bool TempFolderEmpty() { return fs::is_empty(tmp_.Path()); }

  FakeUpdateServer server_;
  mt::testing::TempDir tmp_{"mt-updater"};
  std::mutex mu_;
  std::vector<Event> events_;
};

// Each case builds a fresh updater, so the state starts at idle and no offer is pending; the
// server's manifest is simply replaced.
TEST_F(UpdaterTest, ChecksAnswerByTheManifest) {
  const std::string url = server_.URL("/download/r");
  struct Case {
    const char* name;
    FakeUpdateServer::Manifest manifest;
    const char* state;
    bool offer;
    const char* error;  // the last error, "" for none
  };
  // These cases fix the version rules: a leading v is ignored, 0.2 counts as 0.2.0 and so beats
  // 0.1.20, a beta of 0.1.20 is not newer, and a manifest whose only entry is windows-amd64 gives
  // no offer.
  const Case cases[] = {
      {"newer with a leading v", {200, FakeUpdateServer::ManifestJSON("v0.1.21", url, 10, "ab")}, "available", true, ""},
      {"a beta of the same version", {200, FakeUpdateServer::ManifestJSON("0.1.20-beta", url, 10, "ab")}, "idle", false, ""},
      {"the same version", {200, FakeUpdateServer::ManifestJSON("0.1.20", url, 10, "ab")}, "idle", false, ""},
      {"0.2 reads as 0.2.0", {200, FakeUpdateServer::ManifestJSON("0.2", url, 10, "ab")}, "available", true, ""},
      {"no entry for this platform",
       {200, FakeUpdateServer::ManifestJSON("9.0.0", url, 10, "ab", "windows-amd64")}, "idle", false, ""},
      {"not found", {404, "missing"}, "error", false, "unexpected status: 404"},
      {"server error", {500, "{}"}, "error", false, "unexpected status: 500"},
      {"malformed", {200, "{\"version\": "}, "error", false, "decode update manifest: "},
      {"wrong type", {200, R"({"version": 3})"}, "error", false, "decode update manifest: "},
  };
  for (const Case& c : cases) {
    auto updater = Make();
    server_.SetManifest(c.manifest);
    auto r = updater->CheckForUpdate();
    EXPECT_EQ(updater->GetState(), c.state) << c.name;
    // Decode errors go on with the parser's detail, so only the prefix of the last error is
    // compared; the returned message must be that last error behind the fetch prefix.
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().Message();
      EXPECT_EQ(r->has_value(), c.offer) << c.name;
      EXPECT_EQ(updater->GetUpdateInfo().has_value(), c.offer) << c.name;
      EXPECT_EQ(updater->GetLastError(), "") << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_TRUE(updater->GetLastError().starts_with(c.error)) << c.name << ": " << updater->GetLastError();
      EXPECT_EQ(r.error().Message(), "failed to fetch update manifest: " + updater->GetLastError()) << c.name;
    }
  }
  EXPECT_TRUE(Events().empty());  // only the background check announces offers
}

TEST_F(UpdaterTest, AnOfferCarriesTheManifestsFacts) {
  auto updater = Make();
  // The checksum is kept in the offer as given, prefix and upper case included; release date and
  // notes are not passed here, so they are whatever ManifestJSON fills in.
  server_.SetManifest({200, FakeUpdateServer::ManifestJSON("0.3.1", "https://updates.invalid/r", 77, "sha256:AB")});
  std::optional<UpdateInfo> info = updater->CheckForUpdate().value();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(*info, (UpdateInfo{"0.3.1", "2026-12-01", "Fixes and improvements.", 77, "https://updates.invalid/r",
                               "sha256:AB"}));
  // A later failing check keeps the offer pending.
  server_.SetManifest({500, ""});
  // Here has_value is on the Result, so this asserts the check failed, not that no offer came
  // back.
  EXPECT_FALSE(updater->CheckForUpdate().has_value());
  EXPECT_EQ(updater->GetState(), "error");
  EXPECT_EQ(updater->GetUpdateInfo(), info);
}

// The 3 second server delay outlasts the 200 ms timeout, so the check must give up well under 2
// seconds with kDeadlineExceeded instead of waiting for the body.
TEST_F(UpdaterTest, ASlowManifestRunsOutOfTime) {
  UpdaterOptions o = Options();
  o.check_timeout = 200ms;
  auto updater = Make(o);
  server_.SetManifest({200, FakeUpdateServer::ManifestJSON("0.2.0", "x", 1, "ab"), 3s});
  auto start = std::chrono::steady_clock::now();
  auto r = updater->CheckForUpdate();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kDeadlineExceeded)) << r.error().Message();
  EXPECT_EQ(updater->GetState(), "error");
}

// With no address, neither a check nor the start hook reaches the server, and the service logs a
// single line saying why.
TEST_F(UpdaterTest, WithoutAManifestAddressNothingIsAsked) {
  mt::testing::LogCapture log;
  UpdaterOptions o = Options();
  o.manifest_url = "";
  auto updater = Make(o);
  EXPECT_FALSE(updater->CheckForUpdate().value().has_value());
  EXPECT_EQ(updater->GetState(), "idle");
  ASSERT_TRUE(updater->ServiceStartup().has_value());
  ASSERT_TRUE(updater->ServiceShutdown().has_value());
  EXPECT_EQ(server_.ManifestRequests(), 0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[Updater] No update address in this build, skipping update checks"});
}

// Without a pending offer, DownloadAndApply fails before it touches the state or the download
// route.
TEST_F(UpdaterTest, DownloadWithoutAnOfferFails) {
  auto updater = Make();
  auto r = updater->DownloadAndApply();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "no update available");
  EXPECT_EQ(updater->GetState(), "idle");
  EXPECT_EQ(server_.DownloadRequests(), 0);
}

// The progress events of one download: at most one per interval while it
// runs, then a final one.
void ExpectProgressCadence(const std::vector<Event>& events, int64_t downloaded, int64_t total) {
  // A throttled download must yield at least two events while it runs plus the final one.
  ASSERT_GE(events.size(), 3u) << "a slow download reports while it runs";
  // Each event but the last is interim: it carries the total and a positive rate, and comes at
  // least 90 ms after the one before, which leaves 10 ms of slack on the 100 ms interval.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].name, "updater:progress");
    EXPECT_EQ(events[i].payload["total"], total);
    EXPECT_GT(events[i].payload["bytesPerSecond"].get<double>(), 0);
    if (i > 0) {
      EXPECT_GE(events[i].at - events[i - 1].at, 90ms) << "event " << i;
    }
  }
  // The final event reports the full count at 100 percent with a rate of zero.
  const Event& last = events.back();
  EXPECT_EQ(last.payload["downloaded"], downloaded);
  EXPECT_EQ(last.payload["total"], total);
  EXPECT_EQ(last.payload["percentage"], 100);
  EXPECT_EQ(last.payload["bytesPerSecond"], 0);
}

// 300 KiB sent in 16 KiB pieces every 25 ms is 19 pieces, about 475 ms, so several 100 ms progress
// events fall inside the download.
TEST_F(UpdaterTest, ASizedDownloadIsVerifiedThenEndsInTheInstallError) {
  const std::string body(300 << 10, 'r');
  Offer(body);
  server_.SetDownload({200, body, false, 16 << 10, 25ms});
  auto updater = Make();
  ASSERT_TRUE(updater->CheckForUpdate().value().has_value());
  auto r = updater->DownloadAndApply();
  ASSERT_FALSE(r.has_value());
  // Offer used the body's own SHA-256, so verification passes and the only failure left is the
  // unsupported install.
  EXPECT_EQ(r.error().Message(), "auto-update is not supported on Linux");
  EXPECT_EQ(updater->GetState(), "error");
  EXPECT_EQ(updater->GetLastError(), "auto-update is not supported on Linux");
  EXPECT_TRUE(updater->GetUpdateInfo().has_value());
  EXPECT_TRUE(TempFolderEmpty());
  std::vector<Event> events = Events();
  ExpectProgressCadence(events, body.size(), body.size());
  // The event before the final one must show some progress, but never more than all of it.
  double pct = events[events.size() - 2].payload["percentage"].get<double>();
  EXPECT_GT(pct, 0);
  EXPECT_LE(pct, 100);
}

// A chunked response announces no length, so the reported total comes from the manifest. A 204800
// byte body offered as 205800 ends with downloaded 204800 of total 205800, yet the final event
// still says 100 percent, and a body shorter than the manifest is no error.
TEST_F(UpdaterTest, AChunkedDownloadReportsTheManifestsSize) {
  const std::string body(200 << 10, 'c');
  const int64_t manifest_size = body.size() + 1000;
  Offer(body, "", manifest_size);
  // 200 KiB in 8 KiB pieces every 15 ms is 25 pieces, about 375 ms.
  server_.SetDownload({200, body, true, 8 << 10, 15ms});
  auto updater = Make();
  ASSERT_TRUE(updater->CheckForUpdate().has_value());
  auto r = updater->DownloadAndApply();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "auto-update is not supported on Linux");  // checksum passed
  ExpectProgressCadence(Events(), body.size(), manifest_size);
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(UpdaterTest, ChecksumsAreComparedWithoutRegardToCase) {
  const std::string body = "release bytes";
  const std::string right = Sha256Hex(body);
  const std::string wrong = Sha256Hex("something else");
  struct Case {
    std::string checksum;
    std::string error;
  };
  // A sha256: prefix is dropped and hex digits match regardless of case. The mismatch message
  // gives the expected value without its prefix and the computed value as Sha256Hex writes it.
  const Case cases[] = {
      {right, "auto-update is not supported on Linux"},
      {"sha256:" + strings::ToUpperASCII(right), "auto-update is not supported on Linux"},
      {wrong, "checksum mismatch: expected " + wrong + ", got " + right},
      {"sha256:" + wrong, "checksum mismatch: expected " + wrong + ", got " + right},
  };
  // Every case reuses the same server and temporary folder, so an empty folder after each case
  // also shows no earlier case left files behind.
  for (const Case& c : cases) {
    Offer(body, c.checksum);
    server_.SetDownload({200, body});
    auto updater = Make();
    ASSERT_TRUE(updater->CheckForUpdate().has_value());
    auto r = updater->DownloadAndApply();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.error) << c.checksum;
    EXPECT_EQ(updater->GetLastError(), c.error);
    EXPECT_TRUE(TempFolderEmpty()) << c.checksum;
  }
}

TEST_F(UpdaterTest, DownloadFailures) {
  const std::string body(4096, 'd');
  struct Case {
    const char* name;
    std::string manifest;
    FakeUpdateServer::Download download;
    std::string error;
  };
  // A chunked overrun is caught while reading, past 1000 bytes; a sized body is refused by the
  // 4096 bytes it announces against the manifest's 1000, hence the two messages. The plain http
  // address passes the check and is refused only by the download.
  const Case cases[] = {
      {"status", FakeUpdateServer::ManifestJSON("0.2.0", server_.URL("/download/a"), 4096, Sha256Hex(body)),
       {404, "gone"}, "download returned status 404"},
      {"no checksum", FakeUpdateServer::ManifestJSON("0.2.0", server_.URL("/download/a"), 4096, ""), {200, body},
       "no checksum provided"},
      {"longer than announced by the manifest, chunked",
       FakeUpdateServer::ManifestJSON("0.2.0", server_.URL("/download/a"), 1000, Sha256Hex(body)),
       {200, body, true, 512}, "response body exceeds 1000 bytes"},
      {"longer than announced by the manifest, sized",
       FakeUpdateServer::ManifestJSON("0.2.0", server_.URL("/download/a"), 1000, Sha256Hex(body)), {200, body},
       "download of 4096 bytes is larger than the release's 1000"},
      {"plain http off this machine",
       FakeUpdateServer::ManifestJSON("0.2.0", "http://updates.invalid/r", 10, "ab"), {200, body},
       "refusing to download the update from a non-https address: http://updates.invalid/r"},
  };
  for (const Case& c : cases) {
    server_.SetManifest({200, c.manifest});
    server_.SetDownload(c.download);
    auto updater = Make();
    ASSERT_TRUE(updater->CheckForUpdate().value().has_value()) << c.name;
    auto r = updater->DownloadAndApply();
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Message(), c.error) << c.name;
    // Every download failure sets error, keeps the offer pending and removes the temporary folder.
    EXPECT_EQ(updater->GetState(), "error") << c.name;
    EXPECT_TRUE(updater->GetUpdateInfo().has_value()) << c.name;
    EXPECT_TRUE(TempFolderEmpty()) << c.name;
  }
}

// A 50 ms first delay makes the loop check at once. The test polls for up to 2 seconds and then
// stops the loop, and the next check is 6 hours away, so exactly one announcement is expected.
TEST_F(UpdaterTest, TheBackgroundCheckAnnouncesAnOffer) {
  mt::testing::LogCapture log;
  Offer("x");
  UpdaterOptions o = Options();
  o.first_check_delay = 50ms;
  auto updater = Make(o);
  ASSERT_TRUE(updater->ServiceStartup().has_value());
  for (int i = 0; i < 200 && Events().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(updater->ServiceShutdown().has_value());
  std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "updater:update-available");
  EXPECT_EQ(events[0].payload["version"], "0.2.0");
  // The announcement's payload names the address downloadURL.
  EXPECT_EQ(events[0].payload["downloadURL"], server_.URL("/download/r.tar.gz"));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[Updater] Update available: 0.1.20 -> 0.2.0"});
}

// A failed background check only logs the full error CheckForUpdate returned; no event is
// broadcast.
TEST_F(UpdaterTest, AFailedBackgroundCheckIsLogged) {
  mt::testing::LogCapture log;
  server_.SetManifest({404, ""});
  UpdaterOptions o = Options();
  o.first_check_delay = 10ms;
  auto updater = Make(o);
  ASSERT_TRUE(updater->ServiceStartup().has_value());
  for (int i = 0; i < 200 && log.Lines().empty(); ++i) std::this_thread::sleep_for(10ms);
  updater->ServiceShutdown();
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "[Updater] Background check failed: failed to fetch update manifest: unexpected status: 404"});
  EXPECT_TRUE(Events().empty());
}

// Even with no delay, a version of dev keeps the loop from starting; the 100 ms sleep gives a
// wrongly started loop time to ask.
TEST_F(UpdaterTest, ADevBuildStartsNoChecks) {
  mt::testing::LogCapture log;
  UpdaterOptions o = Options();
  o.current_version = "dev";
  o.first_check_delay = 0ms;
  auto updater = Make(o);
  ASSERT_TRUE(updater->ServiceStartup().has_value());
  std::this_thread::sleep_for(100ms);
  updater->ServiceShutdown();
  EXPECT_EQ(server_.ManifestRequests(), 0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"[Updater] Running in dev mode, skipping update checks"});
}

// 64 KiB in 1 KiB pieces every 100 ms would take about 6.4 seconds. The hour-long first delay
// keeps the loop quiet, while ServiceStartup still sets the context that shutdown cancels, since
// calls before it run with one that never ends.
TEST_F(UpdaterTest, ShutdownAbortsADownloadInProgress) {
  const std::string body(64 << 10, 's');
  Offer(body);
  server_.SetDownload({200, body, false, 1024, 100ms});  // about 6 seconds
  UpdaterOptions o = Options();
  o.first_check_delay = 1h;
  auto updater = Make(o);
  ASSERT_TRUE(updater->CheckForUpdate().value().has_value());
  ASSERT_TRUE(updater->ServiceStartup().has_value());
  auto download = std::async(std::launch::async, [&] { return updater->DownloadAndApply(); });
  // 300 ms lets the download get under way before the abort.
  std::this_thread::sleep_for(300ms);
  auto start = std::chrono::steady_clock::now();
  updater->ServiceShutdown();
  Result<void> r = download.get();
  // The abort must end the download well before the 6 seconds it would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kCanceled)) << r.error().Message();
  EXPECT_EQ(updater->GetState(), "error");
  EXPECT_TRUE(TempFolderEmpty());
}

// The program's defaults: the build's version, the Linux platform key and the standard timings,
// with a fresh service idle.
TEST(UpdaterDefaultsTest, TheProgramsOwnOptions) {
  UpdaterOptions o = DefaultUpdaterOptions();
  EXPECT_EQ(o.current_version, "0.1.20");
  EXPECT_EQ(o.platform_key, "linux-amd64");
  EXPECT_EQ(o.check_timeout, 15s);
  EXPECT_EQ(o.download_timeout, 10min);
  EXPECT_EQ(o.first_check_delay, 10s);
  EXPECT_EQ(o.check_interval, 6h);
  UpdaterService updater(o);
  EXPECT_EQ(updater.GetCurrentVersion(), "0.1.20");
  EXPECT_EQ(updater.GetState(), "idle");
}

}  // namespace
}  // namespace mt::services
