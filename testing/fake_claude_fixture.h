// The fake command-line assistant (fake_claude.cpp) as a test fixture: a
// temporary folder for its control file and journal, with
// FAKE_CLAUDE_CONTROL and FAKE_CLAUDE_JOURNAL pointing at them for the life
// of the fixture. CLAUDE_CLI_BINARY is left to the test.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::testing {

class FakeClaude {
 public:
  FakeClaude();

  // Replaces the control file (see fake_claude.cpp for its keys) and
  // restarts the reply counter.
  void Script(const nlohmann::json& control) const;
  // One element per finished run, oldest first.
  std::vector<nlohmann::json> Journal() const;
  // A run's arguments after the program name.
  static std::vector<std::string> Args(const nlohmann::json& run);

  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_{"mt-fake-claude"};
  ScopedEnv control_;
  ScopedEnv journal_;
  ScopedEnv counter_;
};

}  // namespace mt::testing
