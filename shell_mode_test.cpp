// The built program in browser mode, driven over its loopback server the
// way a browser test drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/files.h"
#include "base/process.h"
#include "base/strings.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

using namespace std::chrono_literals;

// Starts the program with its boot address in url.txt and $origin set; the
// body of the script follows.
constexpr const char* kStart =
    "\"$P\" > url.txt 2> err.txt & pid=$!; "
    "for i in $(seq 200); do [ -s url.txt ] && break; sleep 0.05; done; "
    "url=$(head -n1 url.txt); origin=${url%%/_boot*}; ";

// Each test runs the built program under /bin/sh in a fresh home folder, so its config, logs and
// runtime files all land in the temporary folder.
class BrowserModeTest : public ::testing::Test {
 protected:
  process::Outcome RunScript(const std::string& script, bool test_shell) {
    // PATH is cut to system folders. MARROWTIDE_TEST_SHELL set to 1 turns on the _test routes and
    // methods; left empty, they answer 404, as TestRoutesExistOnlyInTestMode checks.
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home_.Path()},
        {"XDG_CONFIG_HOME", home_.Join(".config")},
        {"XDG_RUNTIME_DIR", home_.MakeDir("run")},
        {"PATH", "/usr/bin:/bin"},
        {"MARROWTIDE_SHELL", "browser"},
        {"MARROWTIDE_TEST_SHELL", test_shell ? "1" : ""},
        {"P", MT_BINARY},
    };
    process::RunOptions limit;
    // The 40 second cap makes a hung program fail the test instead of blocking the suite.
    limit.timeout = 40s;
    // kStart comes first, so every script can use $url, $origin and $pid; it waits up to 10
    // seconds (200 times 0.05) for the boot line, and origin is that URL cut at /_boot.
    auto r = process::Run(Background(), {{"/bin/sh", "-c", std::string(kStart) + script}, home_.Path(), env}, limit);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    // A failed run gives an empty Outcome, so the output expectations fail too and show err.txt.
    return r ? *r : process::Outcome{};
  }
  // A missing file reads as empty, so printing diagnostics never aborts a test.
  std::string Read(const std::string& rel) {
    auto t = files::ReadFile(home_.Join(rel));
    return t ? *t : "";
  }

  testing::TempDir home_{"mt-shell"};
};

// The boot address answers 303 and fills the cookie jar; the page answers 200 with the cookie and
// 403 without. The event stream is opened half a second before Emit so it catches the broadcast,
// and the quit route ends the program with status 0.
TEST_F(BrowserModeTest, PrintsOneBootLineAndServesTheSession) {
  auto out = RunScript(
      "curl -s -c jar -o /dev/null -w 'boot=%{http_code}\\n' \"$url\"; "
      "curl -s -b jar -o /dev/null -w 'page=%{http_code} %{content_type}\\n' \"$origin/\"; "
      "curl -s -o /dev/null -w 'nocookie=%{http_code}\\n' \"$origin/\"; "
      "(curl -s -N -b jar --max-time 8 \"$origin/_events\" > events.txt &); sleep 0.5; "
      "curl -s -b jar -H \"Origin: $origin\" -d '[\"mt:ping\",{\"n\":1}]' \"$origin/_call/_test/Emit\"; echo; "
      "curl -s -b jar -H \"Origin: $origin\" -d '[\"it broke\"]' \"$origin/_call/_test/Fail\"; echo; "
      "curl -s -b jar -H \"Origin: $origin\" -H 'Content-Type: application/json' "
      "  -d '{\"answers\":[[\"/music/a\"]]}' \"$origin/_test/dialog\"; echo; "
      "curl -s -b jar -H \"Origin: $origin\" -d '{}' \"$origin/_test/quit\"; echo; "
      "wait $pid; echo status=$?",
      true);
  EXPECT_EQ(out.stdout_text,
            "boot=303\n"
            "page=200 text/html; charset=utf-8\n"
            "nocookie=403\n"
            "{\"result\":null}\n"
            "{\"error\":\"it broke\"}\n"
            "{}\n"
            "{}\n"
            "status=0\n")
      << Read("err.txt");
  const std::string url = Read("url.txt");
  EXPECT_TRUE(strings::HasPrefix(url, "http://127.0.0.1:")) << url;
  // The file ends with a newline, so one line splits into the line and an empty rest: two parts.
  EXPECT_EQ(strings::Split(url, "\n").size(), 2u) << "exactly one line";
  EXPECT_NE(Read("events.txt").find("data: {\"name\":\"mt:ping\",\"data\":{\"n\":1}}\n\n"), std::string::npos)
      << Read("events.txt");
  // The token never reaches the log.
  const std::string token = url.substr(url.find("t=") + 2, 64);
  EXPECT_EQ(Read("err.txt").find(token), std::string::npos);
  EXPECT_EQ(Read(".config/MarrowTide/logs/marrowtide.log").find(token), std::string::npos);
}

// Without test mode, the quit route and the _test methods both answer 404, and SIGTERM still ends
// the program with status 0.
TEST_F(BrowserModeTest, TestRoutesExistOnlyInTestMode) {
  auto out = RunScript(
      "curl -s -c jar -o /dev/null \"$url\"; "
      "curl -s -b jar -o /dev/null -w 'quit=%{http_code}\\n' -H \"Origin: $origin\" -d '{}' \"$origin/_test/quit\"; "
      "curl -s -b jar -w ' %{http_code}\\n' -H \"Origin: $origin\" -d '[\"x\",1]' \"$origin/_call/_test/Emit\"; "
      "kill -TERM $pid; wait $pid; echo status=$?",
      false);
  EXPECT_EQ(out.stdout_text, "quit=404\n{\"error\":\"unknown method _test/Emit\"} 404\nstatus=0\n") << Read("err.txt");
}


// Three short sine files are made with sox, their names carrying tempo or key text.
TEST_F(BrowserModeTest, APickedFolderIsScannedEnrichedAndKeepsItsIdsOnRescan) {
  const std::string folder = home_.MakeDir("Samples/Pack");
  for (const char* name : {"Kick 120bpm.wav", "Pad C minor.wav", "Loop 90 BPM Am.wav"}) {
    process::Command sox;
    sox.argv = {"sox", "-n", "-r", "44100", "-b", "16", folder + "/" + name, "synth", "0.2", "sine", "440"};
    auto made = process::Run(Background(), sox);
    ASSERT_TRUE(made && made->Success()) << name;
  }
  // Waits until the library is no longer scanning, then prints the folders.
  const std::string settle =
      "for i in $(seq 200); do sleep 0.1; "
      "  s=$(curl -s -b jar -H \"Origin: $origin\" -d '[]' \"$origin/_call/library/IsScanning\"); "
      "  [ \"$s\" = '{\"result\":false}' ] && break; done; "
      "curl -s -b jar -H \"Origin: $origin\" -d '[]' \"$origin/_call/library/ListFolders\" "
      "  | python3 -c 'import json,sys; f=json.load(sys.stdin)[\"result\"][0]; print(f[\"id\"], f[\"sampleCount\"])'; ";
  // The dialog answer supplies the folder PickFolder returns, and AddFolder returns 1. Settle
  // waits up to 20 seconds for scanning to stop and prints the first folder's id and sample count;
  // printing 1 3 again after RescanAll shows the id survived. The last loop waits up to 10 seconds
  // for pending enrichment to reach zero.
  auto out = RunScript(
      "curl -s -c jar -o /dev/null \"$url\"; "
      "(curl -s -N -b jar --max-time 20 \"$origin/_events\" > events.txt &); sleep 0.5; "
      "curl -s -b jar -H \"Origin: $origin\" -H 'Content-Type: application/json' "
      "  -d '{\"answers\":[[\"" + folder + "\"]]}' \"$origin/_test/dialog\" > /dev/null; "
      "curl -s -b jar -H \"Origin: $origin\" -d '[]' \"$origin/_call/library/PickFolder\"; echo; "
      "curl -s -b jar -H \"Origin: $origin\" -d '[\"" + folder + "\"]' \"$origin/_call/library/AddFolder\"; echo; " +
          settle +
          "curl -s -b jar -H \"Origin: $origin\" -d '[]' \"$origin/_call/library/RescanAll\" > /dev/null; " + settle +
          "for i in $(seq 100); do c=$(curl -s -b jar -H \"Origin: $origin\" -d '[]' "
          "  \"$origin/_call/library/CountPendingEnrichment\"); [ \"$c\" = '{\"result\":0}' ] && break; sleep 0.1; done; "
          "echo \"$c\"; "
          "curl -s -b jar -H \"Origin: $origin\" -d '{}' \"$origin/_test/quit\" > /dev/null; wait $pid; echo status=$?",
      true);
  EXPECT_EQ(out.stdout_text, "{\"result\":\"" + folder + "\"}\n{\"result\":1}\n1 3\n1 3\n{\"result\":0}\nstatus=0\n")
      << Read("err.txt");
  // The scan must have broadcast both progress and completion events on the stream opened at the
  // start.
  const std::string events = Read("events.txt");
  EXPECT_NE(events.find("\"name\":\"library:scan-progress\""), std::string::npos) << events;
  EXPECT_NE(events.find("\"name\":\"library:scan-complete\""), std::string::npos) << events;
}

}  // namespace
}  // namespace mt::app
