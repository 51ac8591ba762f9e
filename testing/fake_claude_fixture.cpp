/*
 * Wraps the fake assistant for tests: its control, journal and counter variables point at files in
 * one temporary folder, which Script rewrites and Journal reads back.
 */
#include "testing/fake_claude_fixture.h"

#include "base/files.h"
#include "base/strings.h"

namespace mt::testing {

// dir_ is declared before these members, so it is built before they read its paths.
FakeClaude::FakeClaude()
    : control_("FAKE_CLAUDE_CONTROL", dir_.Join("control.json")),
      journal_("FAKE_CLAUDE_JOURNAL", dir_.Join("journal.jsonl")),
      counter_("FAKE_CLAUDE_COUNTER", dir_.Join("replies.count")) {}

void FakeClaude::Script(const nlohmann::json& control) const {
  // The reply counter is removed too, so the new script's replies start again from the first.
  dir_.WriteFile("control.json", control.dump());
  (void)files::RemoveAll(dir_.Join("replies.count"));
}

std::vector<nlohmann::json> FakeClaude::Journal() const {
  std::vector<nlohmann::json> runs;
  auto text = files::ReadFile(dir_.Join("journal.jsonl"));
  if (!text) return runs;
  for (const std::string& line : strings::Split(*text, "\n")) {
    if (strings::TrimSpace(line).empty()) continue;
    // A malformed line does not throw; it yields a discarded JSON value in its place.
    runs.push_back(nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false));
  }
  return runs;
}

std::vector<std::string> FakeClaude::Args(const nlohmann::json& run) {
  std::vector<std::string> args;
  if (!run.contains("argv")) return args;
  const auto& argv = run["argv"];
  // Index 0 is the program name, so copying starts at 1.
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(argv[i].get<std::string>());
  return args;
}

}  // namespace mt::testing
