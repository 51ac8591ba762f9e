// The window mode under a virtual X server: the window opens, the page
// loads, and quitting ends the program with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/context.h"
#include "base/files.h"
#include "base/process.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

using namespace std::chrono_literals;

// The script runs the binary under xvfb-run, polls err.txt up to 600 times at 0.05 s (about 30 s)
// for the page-loaded line, and prints that line with the port replaced by PORT so the expected
// text is fixed. It then fetches the boot URL into a cookie jar, posts to /_test/quit with that
// cookie and a matching Origin, and prints the exit status.
TEST(WindowModeSmoke, OpensLoadsThePageAndQuitsWithStatusZero) {
  if (!process::LookPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempDir home("mt-window");
  const std::string script =
      "xvfb-run -a \"$P\" > url.txt 2> err.txt & pid=$!; "
      "for i in $(seq 600); do grep -q 'page loaded' err.txt 2>/dev/null && break; sleep 0.05; done; "
      "grep -o '\\[shell\\] page loaded: .*' err.txt | sed 's/127.0.0.1:[0-9]*/127.0.0.1:PORT/'; "
      "url=$(head -n1 url.txt); origin=${url%%/_boot*}; "
      "curl -s -c jar -o /dev/null \"$url\"; "
      "curl -s -b jar -H \"Origin: $origin\" -d '{}' \"$origin/_test/quit\"; echo; "
      "wait $pid; echo status=$?";
  // HOME and the XDG folders point into the temporary folder, and P carries the binary path the
  // script starts.
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.Path()},
      {"XDG_CONFIG_HOME", home.Join(".config")},
      {"XDG_RUNTIME_DIR", home.MakeDir("run")},
      {"PATH", "/usr/bin:/bin"},
      {"MARROWTIDE_DEBUG", "1"},
      {"MARROWTIDE_TEST_SHELL", "1"},
      {"MARROWTIDE_SHELL", ""},
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
      {"P", MT_BINARY},
  };
  process::RunOptions limit;
  // 90 s covers the 30 s poll plus start-up and shutdown.
  limit.timeout = 90s;
  auto out = process::Run(Background(), {{"/bin/sh", "-c", script}, home.Path(), env}, limit);
  ASSERT_TRUE(out) << out.error().Message();
  auto err = files::ReadFile(home.Join("err.txt"));
  // "{}" is the quit call's body followed by echo's newline; err.txt is attached on failure.
  EXPECT_EQ(out->stdout_text, "[shell] page loaded: http://127.0.0.1:PORT/\n{}\nstatus=0\n") << (err ? *err : "");
}

}  // namespace
}  // namespace mt::app
