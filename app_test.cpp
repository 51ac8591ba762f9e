// The built program, run as a user would run it, with a temporary home.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/files.h"
#include "base/process.h"
#include "command_line.h"
#include "services/db/db.h"
#include "testing/temp_dir.h"

namespace mt::app {
namespace {

using namespace std::chrono_literals;

// Only an exact, case-sensitive match of the first argument after the program name picks a
// subcommand. "Version", "-v" and "mcp " with its trailing space all fall back to the desktop. So
// does "open mcp", because "mcp" is not first there.
TEST(CommandLineTest, OnlyTheExactFirstArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    Subcommand want;
  } cases[] = {
      {{}, Subcommand::kDesktop},
      {{"version"}, Subcommand::kVersion},
      {{"--version"}, Subcommand::kVersion},
      {{"mcp"}, Subcommand::kMcp},
      {{"mcp", "extra"}, Subcommand::kMcp},
      {{"open", "mcp"}, Subcommand::kDesktop},
      {{"Version"}, Subcommand::kDesktop},
      {{"-v"}, Subcommand::kDesktop},
      {{"mcp "}, Subcommand::kDesktop},
  };
  for (const auto& c : cases) {
    // The fixed program name fills argv[0], so the case's arguments start at index 1 as on a real
    // command line. The const_cast is there only because the parser takes char**.
    std::vector<char*> argv = {const_cast<char*>("marrowtide")};
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    EXPECT_EQ(ParseSubcommand(static_cast<int>(argv.size()), argv.data()), c.want)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// Each test gets a fresh temporary home. Every config, runtime and data location the program
// resolves is pointed inside it through the environment, and the binary's working directory is
// that home too.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : home_("mt-app") {
    // XDG_RUNTIME_DIR is created here with MakeDir. XDG_CONFIG_HOME is only a joined path, so
    // creating the data folder under it is left to the program itself.
    env_ = {{"HOME", home_.Path()},
            {"XDG_CONFIG_HOME", home_.Join(".config")},
            {"XDG_RUNTIME_DIR", home_.MakeDir("run")},
            {"PATH", "/usr/bin:/bin"},
            {"MARROWTIDE_DEBUG", ""},
            // No display here: the page is served for a browser instead.
            {"MARROWTIDE_SHELL", "browser"}};
  }

  // This must name the same folder the program derives from XDG_CONFIG_HOME. Several tests compare
  // log and error text against it literally.
  std::string DataDir() const { return home_.Join(".config/MarrowTide"); }
  std::string LogPath() const { return DataDir() + "/logs/marrowtide.log"; }

  // If the run itself fails to launch, the failure is recorded and a default Outcome is returned.
  // The test's own expectations then fail instead of reading a missing value.
  process::Outcome RunProgram(std::vector<std::string> args) {
    std::vector<std::string> argv = {MT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    process::RunOptions opts;
    opts.timeout = 20s;
    auto r = process::Run(Background(), {argv, home_.Path(), env_}, opts);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : process::Outcome{};
  }

  // Runs a shell script with the program as "$P"; the script starts it in
  // the background, waits for the data folder and signals it.
  process::Outcome RunScript(const std::string& script) {
    // A copy, so that P and DATA reach only this script and not later RunProgram calls.
    auto env = env_;
    env.emplace_back("P", MT_BINARY);
    env.emplace_back("DATA", DataDir());
    process::RunOptions opts;
    // Longer than RunProgram's 20 s, since a script waits for start-up, sends a signal and waits
    // for the shutdown.
    opts.timeout = 30s;
    auto r = process::Run(Background(), {{"/bin/sh", "-c", script}, home_.Path(), env}, opts);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : process::Outcome{};
  }

  // A missing or unreadable log reads as the empty string. Every find() on it then gives npos, so
  // the expectation fails instead of erroring.
  std::string ReadLog() {
    auto text = files::ReadFile(LogPath());
    return text ? *text : "";
  }

  testing::TempDir home_;
  std::vector<std::pair<std::string, std::string>> env_;
};

// Polls up to 200 times at 0.05 s, about 10 s, for the data folder to appear. It then sleeps
// another 0.2 s before the caller signals.
constexpr const char* kWaitForStart =
    "for i in $(seq 200); do [ -d \"$DATA\" ] && break; sleep 0.05; done; sleep 0.2; ";

// Both spellings run with an extra argument that must be ignored. Empty stderr and no data folder
// afterwards show the subcommand ends before any start-up step writes.
TEST_F(ProgramTest, VersionPrintsTheVersionAndTouchesNothing) {
  for (const char* arg : {"version", "--version"}) {
    auto out = RunProgram({arg, "ignored"});
    EXPECT_TRUE(out.Success()) << arg;
    EXPECT_EQ(out.stdout_text, "0.1.20\n") << arg;
    EXPECT_EQ(out.stderr_text, "") << arg;
  }
  EXPECT_FALSE(files::Lexists(DataDir()));
}

// "-v" is not a subcommand (see the case table), so the desktop start-up runs. The watcher's line
// must reach both stderr and the log file, and the process must end with status 0.
TEST_F(ProgramTest, TerminationSignalLogsAndExitsZero) {
  auto out = RunScript(std::string("\"$P\" -v >/dev/null & pid=$!; ") + kWaitForStart +
                       "kill -TERM $pid; wait $pid; echo status=$?");
  EXPECT_EQ(out.stdout_text, "status=0\n");
  EXPECT_NE(out.stderr_text.find("[App] signal received, shutting down...\n"), std::string::npos) << out.stderr_text;
  EXPECT_NE(ReadLog().find("[App] signal received, shutting down..."), std::string::npos);
}

// SIGINT takes the same path as SIGTERM and must also end with status 0.
TEST_F(ProgramTest, InterruptAlsoEndsWithStatusZero) {
  auto out = RunScript(std::string("\"$P\" >/dev/null & pid=$!; ") + kWaitForStart + "kill -INT $pid; wait $pid; echo status=$?");
  EXPECT_EQ(out.stdout_text, "status=0\n");
}

// A plain file sits where the data folder belongs. Logging setup fails first and falls back to
// stderr, then MkdirAll fails with "not a directory" and Fatal exits with 1.
TEST_F(ProgramTest, UncreatableDataFolderIsFatal) {
  home_.WriteFile(".config/MarrowTide", "not a folder");
  auto out = RunProgram({});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_NE(out.stderr_text.find("[App] log file setup failed (stderr only): "), std::string::npos) << out.stderr_text;
  EXPECT_NE(out.stderr_text.find("[App] create data dir: mkdir " + DataDir() + ": not a directory\n"),
            std::string::npos)
      << out.stderr_text;
}

// env_ is replaced as a whole, so HOME and XDG_CONFIG_HOME are empty and PATH is absent. Resolving
// the data folder fails, and Main exits with 1.
TEST_F(ProgramTest, UnknownConfigFolderIsFatal) {
  env_ = {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"XDG_RUNTIME_DIR", home_.MakeDir("run")}, {"MARROWTIDE_SHELL", "browser"}};
  auto out = RunProgram({});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_NE(out.stderr_text.find("[App] resolve data dir: neither $XDG_CONFIG_HOME nor $HOME are defined\n"),
            std::string::npos)
      << out.stderr_text;
}

// The second launch must exit 0 while the first keeps running, and the first must log the
// detection. The 0.5 s pause gives it time to do so.
TEST_F(ProgramTest, SecondLaunchHandsOverAndLeavesTheFirstAlone) {
  auto out = RunScript(std::string("\"$P\" >/dev/null & pid=$!; ") + kWaitForStart +
                       "\"$P\" second; echo second=$?; sleep 0.5; "
                       "kill -TERM $pid; wait $pid; echo first=$?");
  // The first instance, still killed with SIGTERM afterwards, must end 0 as well.
  EXPECT_EQ(out.stdout_text, "second=0\nfirst=0\n");
  std::string log = ReadLog();
  EXPECT_NE(log.find("[App] second instance launch detected"), std::string::npos) << log;
  // The second launch neither rotated nor wrote the running instance's log.
  EXPECT_FALSE(files::Lexists(LogPath() + ".1"));
  EXPECT_EQ(log.find("log file setup failed"), std::string::npos);
}

// The settings file in the legacy folder must end up in the new data folder. The migration lines
// must also appear in the log file, which Main writes only after logging is set up.
TEST_F(ProgramTest, LegacyDataFolderIsMergedAndReported) {
  home_.WriteFile(".config/PebbleLoom/settings.json", "{}");
  auto out = RunScript(std::string("\"$P\" >/dev/null & pid=$!; ") + kWaitForStart + "kill -TERM $pid; wait $pid");
  EXPECT_TRUE(files::Lexists(DataDir() + "/settings.json"));
  std::string log = ReadLog();
  EXPECT_NE(log.find("[Migrate] migrated 1 item(s) from legacy data dir " + home_.Join(".config/PebbleLoom") +
                     " to " + DataDir()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Migrate] removed empty legacy data dir "), std::string::npos);
}

TEST_F(ProgramTest, StartLeavesTheLibraryDatabaseAtTheCurrentLevel) {
  // This waits for the "database ready" line instead of the folder, so the signal is sent only
  // after the database has opened.
  auto out = RunScript(std::string("\"$P\" >/dev/null & pid=$!; ") +
                       "for i in $(seq 200); do grep -q 'database ready' \"$DATA/logs/marrowtide.log\" 2>/dev/null && break; "
                       "sleep 0.05; done; kill -TERM $pid; wait $pid; echo status=$?");
  EXPECT_EQ(out.stdout_text, "status=0\n");
  const std::string path = DataDir() + "/marrowtide.db";
  EXPECT_NE(ReadLog().find("[App] database ready at " + path), std::string::npos) << ReadLog();
  // Closed at shutdown: the write-ahead log is empty or gone, and the file
  // opens read-only, which only a file at the current level does.
  auto wal = files::FileSize(path + "-wal");
  EXPECT_TRUE(!wal || *wal == 0);
  auto ro = db::OpenReadOnly(path);
  ASSERT_TRUE(ro.has_value()) << ro.error().Message();
  auto lease = (*ro)->reader();
  ASSERT_TRUE(lease.has_value());
  // The level is read through a read-only reader lease, and the expected number is fixed in the
  // test.
  EXPECT_EQ((*lease)->QueryInt("PRAGMA user_version").value(), 23);
}

// A directory stands where the database file belongs. The expected message starts with "open
// database: migrate:", so the failure comes from the migration step inside db::Open.
TEST_F(ProgramTest, UnopenableDatabaseIsFatal) {
  home_.MakeDir(".config/MarrowTide/marrowtide.db");  // a folder where the file belongs
  auto out = RunProgram({});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_NE(out.stderr_text.find("[App] open database: migrate: "), std::string::npos) << out.stderr_text;
}

}  // namespace
}  // namespace mt::app
