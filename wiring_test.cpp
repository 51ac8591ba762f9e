/*
 * These tests build the services over a temporary folder with no library database and no file
 * access, register them on a browser-mode application in test mode, and drive them over its
 * loopback HTTP endpoints as the page would. SetUp runs the stores, BuildServices,
 * Application::Create, RegisterServices and AttachToShell in that order, then takes the token,
 * origin and port from the boot URL. Call posts a JSON array of arguments to
 * /_call/<service>/<method> with that session. EventReader reads the /_events stream on its own
 * thread. The tests cover the event shape, the exact set of callable methods, effects on the
 * stores, argument decoding, drop routing and the gating of the update manifest address.
 */
#include "wiring.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "services/providers/secrets.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

// Call searches every response body for this string, so a key written through SetKey must never
// come back in any reply.
constexpr const char* kFakeKey = "sk-fake-wiring-0123456789";

// The stores and services over a temporary data folder, keys in memory, and
// a browser-mode application in test mode with a client holding its cookie.
class WiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto secrets = std::make_unique<providers::MemorySecrets>();
    provider_store_ = std::move(*providers::NewStore(dir_.Path(), std::move(secrets)));
    settings_store_ = std::move(*config::NewStore(dir_.Path(), {.processors = 8}));
    // The fields are, in order, data_dir, a null database, null file access, the two stores and a
    // default shell environment. Because the database is null, BuildServices adds no spectrogram
    // root, and library calls answer "no library database".
    auto built = BuildServices({dir_.Path(), nullptr, nullptr, provider_store_.get(), settings_store_.get(), {}});
    ASSERT_TRUE(built) << built.error().Message();
    services_ = std::move(*built);

    platform::shell::AppOptions options;
    options.name = "Test";
    // The second field is the test flag, the same flag UpdaterOptionsFor reads.
    options.environment = {platform::shell::Mode::kBrowser, true};
    // Every asset request gets a 404, because the tests use only the /_call, /_events and /_test
    // routes.
    options.assets = [](const platform::shell::Request&, platform::shell::Response& res) {
      res.SetText(404, "not found");
    };
    auto app = platform::shell::Application::Create(std::move(options));
    ASSERT_TRUE(app) << app.error().Message();
    app_ = std::move(*app);
    RegisterServices(app_->Calls(), *services_);
    AttachToShell(*services_, app_.get());
    const std::string url = app_->BootURL();
    token_ = url.substr(url.find("t=") + 2);
    origin_ = url.substr(0, url.find("/_boot"));
    port_ = std::stoi(origin_.substr(origin_.rfind(':') + 1));
  }

  // A request needs both the session cookie and an Origin equal to the server's own origin. The
  // window test sends the same pair through curl.
  httplib::Headers Session() const { return {{"Cookie", "mt_session=" + token_}, {"Origin", origin_}}; }

  // A successful reply holds "result" and a refused one holds "error". If the connection fails,
  // the failure is recorded and null is returned. A body that is not JSON makes parse throw.
  nlohmann::json Call(const std::string& service, const std::string& method, const std::string& args) {
    httplib::Client c("127.0.0.1", port_);
    auto res = c.Post(("/_call/" + service + "/" + method).c_str(), Session(), args, "application/json");
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->body.find(kFakeKey), std::string::npos) << "a key came back from " << method;
    return nlohmann::json::parse(res->body);
  }

  // Reads "/_events" on a thread of its own until `want` events arrived;
  // Wait returns them.
  class EventReader {
   public:
    // The constructor waits up to 300 × 10 ms for the server's ": connected" comment, then 50 ms
    // more, so events emitted right after construction are not missed. connected_ is atomic
    // because the reader thread writes it while this thread polls it.
    EventReader(WiringTest& t, size_t want) {
      reader_ = std::thread([this, &t, want] {
        httplib::Client c("127.0.0.1", t.port_);
        // If fewer than `want` events arrive, the read ends after 5 s of silence. Wait then
        // returns what came, so the test fails on the count instead of hanging.
        c.set_read_timeout(5, 0);
        std::string buffer;
        // Chunks accumulate until a blank line ends a frame, so a frame split across chunks is
        // parsed only once it is whole. Only frames that start with "data: " are parsed, from
        // character 6 onward; comment frames are dropped.
        c.Get("/_events", t.Session(), [&](const char* data, size_t len) {
          buffer.append(data, len);
          if (buffer.find(": connected") != std::string::npos) connected_ = true;
          size_t end;
          while ((end = buffer.find("\n\n")) != std::string::npos) {
            std::string frame = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            if (frame.rfind("data: ", 0) == 0) events_.push_back(nlohmann::json::parse(frame.substr(6)));
          }
          // Returning false closes the stream once enough events have arrived.
          return events_.size() < want;
        });
      });
      for (int i = 0; i < 300 && !connected_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // events_ is read only after the join, so the reader thread no longer touches it.
    std::vector<nlohmann::json> Wait() {
      reader_.join();
      return events_;
    }

   private:
    std::atomic<bool> connected_{false};
    std::vector<nlohmann::json> events_;
    std::thread reader_;
  };

  testing::TempDir dir_;
  std::unique_ptr<providers::Store> provider_store_;
  std::unique_ptr<config::Store> settings_store_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<platform::shell::Application> app_;
  std::string token_, origin_;
  int port_ = 0;
};

// The payload text is parsed and placed under "data" as a JSON value rather than a string; an
// empty payload becomes null.
TEST_F(WiringTest, AServicesEmitterReachesThePageAsOneValue) {
  EventReader reader(*this, 2);
  services::Emitter emit = ShellEmitter(app_.get());
  emit("library:scan-progress", R"({"phase":"walking","found":3})");
  emit("library:scan-complete", "");
  auto events = reader.Wait();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], nlohmann::json::parse(
                           R"({"name":"library:scan-progress","data":{"phase":"walking","found":3}})"));
  EXPECT_EQ(events[1], nlohmann::json::parse(R"({"name":"library:scan-complete","data":null})"));
}

// The comparison is order-sensitive, so Names() must yield exactly this list, sorted by service
// and then method. Adding or removing any binding fails here. Names under _test/ belong to the
// test-mode application, not to RegisterServices, and are left out.
TEST_F(WiringTest, OnlyTheBoundMethodsAreCallable) {
  std::vector<std::string> want = {
      "config/Get", "config/PickSpeechOutputDir", "config/SetAnalysisWorkers", "config/SetLibraryMode",
      "config/SetSpeechOutputDir", "config/SetTagBatchSize", "config/SetTagWorkers",
      "library/AISelectSamples", "library/AddFolder", "library/AddTag", "library/AnalyzePending",
      "library/CancelAnalysis", "library/CancelDragOut", "library/CancelScan", "library/CancelTagging",
      "library/CopyPath", "library/CountPendingAITag", "library/CountPendingAnalysis", "library/CountPendingEmbedding",
      "library/CountPendingEnrichment", "library/CountSamples", "library/CreateTag", "library/DetectThirdPartyLibraries",
      "library/FindDuplicates", "library/GetExploreData", "library/GetFacets", "library/GetFilterStats",
      "library/GetLibraryStats", "library/GetPathSegments", "library/GetPathTree", "library/GetPathTreeForFolder",
      "library/GetSample", "library/GetTagStats", "library/ImportPaths", "library/IsAnalyzing",
      "library/IsRecomputingEmbeddings", "library/IsScanning", "library/IsTagging", "library/ListFolders",
      "library/ListSamples", "library/ListTagTree", "library/ListTagTreeFiltered", "library/ListTags",
      "library/MatchTrack", "library/MoveTag", "library/PickFile", "library/PickFolder",
      "library/PickFolders", "library/Ping", "library/PrefetchDragOut", "library/PrepareDragOut",
      "library/RecomputeEmbeddings", "library/RemoveFolder", "library/RemoveTag", "library/RescanAll",
      "library/RescanFolder", "library/RevealInFinder", "library/SetFavorite", "library/SetFolderColor",
      "library/SetMemo", "library/SetTagColor", "library/Similar", "library/SimilarToFile",
      "library/SimilarWeighted", "library/TagPending",
      "player/Spectrogram", "player/TrimSample", "player/Waveform", "player/WaveformStereo",
      "providers/GetClaudeAuth", "providers/GetElevenLabs", "providers/GetYouTubeArtwork",
      "providers/LaunchClaudeLogin", "providers/List", "providers/RevealClaudeConfig", "providers/SetActive",
      "providers/SetAgentModel", "providers/SetElevenLabsKey", "providers/SetKey", "providers/SetModel",
      "providers/SetYouTubeKey", "services/CheckForUpdate", "services/DownloadAndApply",
      "services/GetCurrentVersion", "services/GetLastError", "services/GetState", "services/GetUpdateInfo"};
  std::vector<std::string> names;
  for (const auto& n : app_->Calls().Names()) {
    if (!n.starts_with("_test/")) names.push_back(n);
  }
  EXPECT_EQ(names, want);
}

TEST_F(WiringTest, BoundCallsReachTheStoresAndNeverReturnKeys) {
  // A request of 1000 workers is answered with 256, both as the stored value and as the effective
  // one.
  auto settings = Call("config", "SetAnalysisWorkers", "[1000]");
  EXPECT_EQ(settings["result"]["analysisWorkers"], 256);  // clamped when set
  EXPECT_EQ(settings["result"]["effectiveAnalysisWorkers"], 256);
  EXPECT_EQ(Call("config", "SetLibraryMode", R"(["tracks"])")["result"]["libraryMode"], "tracks");
  // The mode set through the call is visible directly on the settings store, so the binding writes
  // through to it.
  EXPECT_EQ(settings_store_->ResolveLibraryMode(), "tracks");

  EXPECT_EQ(Call("providers", "SetKey", std::string(R"(["openai", ")") + kFakeKey + R"("])"),
            nlohmann::json::parse(R"({"result":null})"));
  EXPECT_EQ(Call("providers", "SetActive", R"(["openai"])"), nlohmann::json::parse(R"({"result":null})"));
  // The list always has four providers; the one at index 2 reports that it has a key and is
  // active, without returning the key itself.
  auto list = Call("providers", "List", "[]")["result"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2]["id"], "openai");
  EXPECT_EQ(list[2]["hasKey"], true);
  EXPECT_EQ(list[2]["active"], true);

  // A default shell environment has the test flag off, so the updater uses the default options.
  EXPECT_EQ(Call("services", "GetState", "[]")["result"], "idle");
  EXPECT_EQ(Call("services", "GetCurrentVersion", "[]")["result"], "0.1.20");
  // Without a manifest address no request is made and there is no offer.
  EXPECT_EQ(Call("services", "CheckForUpdate", "[]"), nlohmann::json::parse(R"({"result":null})"));
}

TEST_F(WiringTest, DragOutAndSelectionAreReachableWithTheirArguments) {
  using nlohmann::json;
  // An empty id list is refused before the source is checked.
  EXPECT_EQ(Call("library", "PrepareDragOut", R"(["samples", []])")["error"], "no files selected for drag-out");
  // The window's arm hook is set: the source is checked and the paths read.
  EXPECT_EQ(Call("library", "PrepareDragOut", R"(["kits", [1]])")["error"], "invalid drag source \"kits\"");
  // "midi" passes the source check and fails only when its paths are resolved, because there is no
  // database.
  EXPECT_EQ(Call("library", "PrepareDragOut", R"(["midi", [1]])")["error"],
            "resolve drag paths: no library database");
  // Prefetch and cancel return a null result even for a source that prepare rejects.
  EXPECT_EQ(Call("library", "PrefetchDragOut", R"(["kits", [1]])"), json::parse(R"({"result":null})"));
  EXPECT_EQ(Call("library", "CancelDragOut", "[]"), json::parse(R"({"result":null})"));

  // With limit 0 and no database, the selection echoes the query, counts 0 and has no attempts.
  auto selected = Call("library", "AISelectSamples", R"(["dark kicks", {"limit": 0, "sortBy": "", "sortDir": ""}])");
  EXPECT_EQ(selected["result"]["query"], "dark kicks");
  EXPECT_EQ(selected["result"]["count"], 0);
  EXPECT_EQ(selected["result"]["attempts"], nullptr);
}

TEST_F(WiringTest, LibraryQueriesTakeTheArgumentsThePagesSend) {
  // No library database here: a call whose arguments decode reaches the
  // service and gets its refusal, not a "bad call".
  const auto no_db = nlohmann::json::parse(R"({"error":"no library database"})");
  const std::string filter =
      R"({"folderId":0,"search":"","limit":100,"offset":0,"sortBy":"name","sortDir":"asc","key":"","scale":"",)"
      R"("keyScales":null,"bpmMin":0,"bpmMax":0,"ids":null,"tags":null,"tagMode":"","pathSegments":null})";
  EXPECT_EQ(Call("library", "ListSamples", "[" + filter + "]"), no_db);
  EXPECT_EQ(Call("library", "ListTagTreeFiltered", "[" + filter + "]"), no_db);
  EXPECT_EQ(Call("library", "GetSample", "[424242]"), no_db);
  EXPECT_EQ(Call("library", "CreateTag", R"(["t", "custom", "user", "#102030", "user", 0])"), no_db);
  const std::string similar = R"({"k":50,"timbreWeight":1,"rhythmWeight":1,"pitchWeight":1})";
  EXPECT_EQ(Call("library", "SimilarWeighted", "[7, " + similar + "]"), no_db);
  const std::string match =
      R"({"k":50,"timbreWeight":1,"rhythmWeight":1,"pitchWeight":1,"bpmTolerancePct":0.06,"useKeyFilter":true,)"
      R"("useBpmFilter":true,"useCategoryFilter":false,"target":"samples"})";
  const auto empty_path = nlohmann::json::parse(R"({"error":"empty path"})");
  EXPECT_EQ(Call("library", "MatchTrack", R"(["", )" + match + "]"), empty_path);
  EXPECT_EQ(Call("library", "SimilarToFile", R"(["", )" + similar + "]"), empty_path);
  // A mistyped argument fails while the arguments are decoded, so the service's "empty path"
  // refusal never appears.
  EXPECT_NE(Call("library", "MatchTrack", R"(["", {"k":"many"}])"), empty_path);
}

TEST_F(WiringTest, ExploreCallsDecodeTheFilterBeforeReachingTheLibrary) {
  // This fixture builds the services without a library database.
  EXPECT_EQ(Call("library", "GetExploreData", R"([{"search":"","keyScales":null,"tagMode":"all"}, 8000])"),
            nlohmann::json::parse(R"({"error":"no library database"})"));
  // A number where the filter belongs gives a decoding error naming the method and the argument,
  // counted from 1.
  EXPECT_EQ(Call("library", "GetExploreData", "[5, 8000]"),
            nlohmann::json::parse(R"({"error":"library/GetExploreData: argument 1: invalid sample filter"})"));
  EXPECT_EQ(Call("library", "GetLibraryStats", "[]"), nlohmann::json::parse(R"({"error":"no library database"})"));
}

// The stored mode is "samples". Each drop runs HandleDroppedFiles with an emitter that broadcasts
// through the application and with the services' drop wiring.
TEST_F(WiringTest, ADropIsRoutedByTheTargetsAttributes) {
  ASSERT_TRUE(settings_store_->SetLibraryMode("samples"));
  // The wiring is copied into the handler; `this` stays valid because the fixture owns app_ for
  // the whole test.
  app_->OnFilesDropped([wiring = DropWiringFor(*services_), this](const platform::shell::FileDrop& drop) {
    HandleDroppedFiles(
        drop, [this](std::string_view name, std::string_view payload) { app_->Broadcast(name, payload); },
        wiring);
  });
  EventReader reader(*this, 3);
  httplib::Client c("127.0.0.1", port_);
  for (const char* body : {
           R"({"files": ["/a/x.wav", "/a/y.wav"], "attributes": {"data-library-mode": "tracks"}})",
           R"({"files": ["/a/z.wav"], "attributes": {"data-library-mode": "Tracks"}})",
           R"({"files": [], "attributes": {}})",
           R"({"files": ["/a/d.wav"], "attributes": {"data-drop-zone": "discover", "data-library-mode": "midi"}})",
       }) {
    auto res = c.Post("/_test/drop", Session(), body, "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // The pause keeps the events in the order the drops were posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // drops run on threads of their own
  }
  auto events = reader.Wait();
  ASSERT_EQ(events.size(), 3u);  // the empty drop sends nothing
  EXPECT_EQ(events[0]["name"], "files-dropped");
  EXPECT_EQ(events[0]["data"]["mode"], "tracks");
  EXPECT_EQ(events[0]["data"]["files"], nlohmann::json({"/a/x.wav", "/a/y.wav"}));
  EXPECT_EQ(events[0]["data"]["folderIds"], nullptr);
  // An attribute that is not an exact match falls back to the stored mode.
  EXPECT_EQ(events[1]["data"]["mode"], "samples");  // a capitalised mode is ignored
  // The drop-zone attribute takes precedence over the mode attribute and sends only the file list.
  EXPECT_EQ(events[2], nlohmann::json::parse(R"({"name":"discover-file-dropped","data":{"files":["/a/d.wav"]}})"));
}

// The environment variable is honoured only when the test flag is on, whatever the mode. ScopedEnv
// sets it for this test's scope only.
TEST(UpdaterOptions, TheTestManifestAddressCountsOnlyInTheTestShell) {
  testing::ScopedEnv url("MARROWTIDE_TEST_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/update.json");
  EXPECT_EQ(UpdaterOptionsFor({platform::shell::Mode::kBrowser, false}).manifest_url,
            services::DefaultUpdaterOptions().manifest_url);
  EXPECT_EQ(UpdaterOptionsFor({platform::shell::Mode::kWindow, false}).manifest_url,
            services::DefaultUpdaterOptions().manifest_url);
  EXPECT_EQ(UpdaterOptionsFor({platform::shell::Mode::kBrowser, true}).manifest_url, "http://127.0.0.1:9/update.json");
}

}  // namespace
}  // namespace mt::app
