/*
 * Tests the Application over real HTTP in browser test mode: queued dialog answers, the recorded
 * clipboard, synthetic drops, and a quit route that ends Run. It also covers browser mode without
 * test mode, reading the mode from the environment, and path expansion for the file manager. The
 * fixture starts an app whose assets answer 404 and reads the session token, origin and port from
 * its boot address.
 */
#include "platform/shell/application.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/shell/file_manager.h"
#include "testing/scoped_env.h"

namespace mt::platform::shell {
namespace {

// A browser-mode application in test mode, with a client holding the
// session cookie.
class TestModeApp : public ::testing::Test {
 protected:
  // The boot address carries the token after "t=" and the origin before "/_boot". The port is the
  // text after the origin's last colon.
  void SetUp() override {
    AppOptions options;
    options.name = "Test";
    options.environment = {Mode::kBrowser, true};
    options.assets = [](const Request&, Response& res) { res.SetText(404, "not found"); };
    auto app = Application::Create(std::move(options));
    ASSERT_TRUE(app) << app.error().Message();
    app_ = std::move(*app);
    const std::string url = app_->BootURL();
    token_ = url.substr(url.find("t=") + 2);
    origin_ = url.substr(0, url.find("/_boot"));
    port_ = std::stoi(origin_.substr(origin_.rfind(':') + 1));
  }

  // Post sends an Origin header as well as the session cookie, while Get sends only the cookie.
  // Each call opens a new client on the loopback port.
  httplib::Result Post(const std::string& path, const std::string& body) {
    httplib::Client c("127.0.0.1", port_);
    return c.Post(path.c_str(), {{"Cookie", "mt_session=" + token_}, {"Origin", origin_}}, body, "application/json");
  }
  httplib::Result Get(const std::string& path) {
    httplib::Client c("127.0.0.1", port_);
    return c.Get(path.c_str(), {{"Cookie", "mt_session=" + token_}});
  }

  std::unique_ptr<Application> app_;
  std::string token_, origin_;
  int port_ = 0;
};

// Three answers are queued for four picks. The third pick gets an empty answer, the fourth finds
// the queue empty, and both give "". The log of asked dialogs still lists all four.
TEST_F(TestModeApp, DialogsAnswerFromTheScript) {
  auto queued = Post("/_test/dialog", R"({"answers": [["/music/a", "/music/b"], ["/music/one"], []]})");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status, 200);
  DialogOptions opts;
  opts.title = "Add sample folders";
  opts.start_dir = "/home/u";
  EXPECT_EQ(app_->PickFolders(opts).value(), (std::vector<std::string>{"/music/a", "/music/b"}));
  EXPECT_EQ(app_->PickFolder(opts).value(), "/music/one");
  EXPECT_EQ(app_->PickFile(opts).value(), "");  // an empty answer: cancelled
  EXPECT_EQ(app_->PickFile(opts).value(), "");  // nothing queued: cancelled
  auto asked = Get("/_test/dialogs");
  ASSERT_TRUE(asked);
  auto list = nlohmann::json::parse(asked->body);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], nlohmann::json({{"kind", "folders"}, {"title", "Add sample folders"}, {"startDir", "/home/u"}}));
  EXPECT_EQ(list[1]["kind"], "folder");
  EXPECT_EQ(list[2]["kind"], "file");
  // 1 is not a text, so decoding the inner list fails with "want a text, got number" and the route
  // answers 400.
  EXPECT_EQ(Post("/_test/dialog", R"({"answers": [[1]]})")->status, 400);
}

TEST_F(TestModeApp, ClipboardIsRecorded) {
  EXPECT_EQ(nlohmann::json::parse(Get("/_test/clipboard")->body)["text"], "");
  ASSERT_TRUE(app_->SetClipboardText("/music/kick.wav"));
  EXPECT_EQ(nlohmann::json::parse(Get("/_test/clipboard")->body)["text"], "/music/kick.wav");
}

// The handler runs on a detached thread, so the test waits on a promise for up to 5 s instead of
// checking right after the POST.
TEST_F(TestModeApp, SyntheticDropsReachTheDropHandler) {
  std::promise<FileDrop> got;
  app_->OnFilesDropped([&](const FileDrop& d) { got.set_value(d); });
  auto res = Post("/_test/drop", R"({"files": ["/a/x.wav", "/a/y.wav"], "attributes": {"data-library-mode": "tracks"}})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  FileDrop drop = future.get();
  EXPECT_EQ(drop.files, (std::vector<std::string>{"/a/x.wav", "/a/y.wav"}));
  EXPECT_EQ(drop.attributes.at("data-library-mode"), "tracks");
  // "x" is not a list, so the files argument fails to decode and the route answers 400.
  EXPECT_EQ(Post("/_test/drop", R"({"files": "x"})")->status, 400);
}

TEST_F(TestModeApp, QuitEndsTheEventLoopAndRunsTheStopHooks) {
  // Run blocks until Quit, so it runs on its own thread while this thread posts the quit request.
  auto run = std::async(std::launch::async, [&] { return app_->Run(); });
  auto res = Post("/_test/quit", "{}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(run.get());
}

// Quit before Run sets the browser backend's flag, so Run returns at once. The start and stop
// hooks still each run exactly once.
TEST(BrowserMode, HasNoNativeDialogsOutsideTestMode) {
  AppOptions options;
  options.environment = {Mode::kBrowser, false};
  options.assets = [](const Request&, Response& res) { res.SetText(404, "not found"); };
  int started = 0, stopped = 0;
  options.hooks.push_back({[&] { ++started; }, [&] { ++stopped; }});
  auto app = Application::Create(std::move(options));
  ASSERT_TRUE(app);
  auto pick = (*app)->PickFolder({});
  ASSERT_FALSE(pick);
  EXPECT_EQ(pick.error().Message(), "dialogs are not available in browser mode");
  // The "_test" service is bound only in test mode.
  EXPECT_FALSE((*app)->Calls().Has("_test", "Emit"));
  (*app)->Quit();
  EXPECT_TRUE((*app)->Run());
  EXPECT_EQ(started, 1);
  EXPECT_EQ(stopped, 1);
}

TEST(Environment, ComesFromTheTwoVariables) {
  struct Case {
    std::optional<std::string> shell, test;
    Mode mode;
    bool is_test;
  } cases[] = {
      {std::nullopt, std::nullopt, Mode::kWindow, false},
      {"browser", "1", Mode::kBrowser, true},
      {"Browser", "true", Mode::kWindow, false},
      {"window", "0", Mode::kWindow, false},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv shell("MARROWTIDE_SHELL", c.shell);
    testing::ScopedEnv test("MARROWTIDE_TEST_SHELL", c.test);
    Environment env = EnvironmentFromProcess();
    EXPECT_EQ(env.mode, c.mode) << c.shell.value_or("(unset)");
    EXPECT_EQ(env.test, c.is_test) << c.test.value_or("(unset)");
  }
}

TEST(FileManager, ResolvesThePathBeforeAskingTheFileManager) {
  testing::ScopedEnv v("MT_SHELL_TEST_DIR", "/no/such");
  auto r = ShowInFileManager("$MT_SHELL_TEST_DIR/x.wav", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "failed to access the specified path: stat /no/such/x.wav: no such file or directory");
  // Traced: "${MT_SHELL_TEST_DIR}/a/" becomes "/no/such/a/". In "$MT_SHELL_TEST_DIR-b" the name
  // stops at '-', giving "/no/such-b". "$/" stays as it is, and "$UNSET_MT_VAR." becomes ".".
  EXPECT_EQ(ExpandEnv("${MT_SHELL_TEST_DIR}/a/$MT_SHELL_TEST_DIR-b/$/$UNSET_MT_VAR."), "/no/such/a//no/such-b/$/.");
}

}  // namespace
}  // namespace mt::platform::shell
