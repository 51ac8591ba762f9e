/*
 * Locates the assistant's executable and adds the folders it may live in to $PATH. Resolve runs
 * ResolveOnce under the once flag held in g_resolution. That one run tries the override variable,
 * then a PATH lookup, then each candidatePaths entry through Try, and every later call gets the
 * stored Result. Try treats a candidate with pattern characters as a glob; otherwise it checks the
 * path itself. EnsurePATH calls Resolve before it edits PATH, so the added folders never affect
 * the resolution. ResetForTest installs a fresh Resolution so the search runs again.
 */
#include "services/claude/path.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/strings.h"
#include "services/claude/glob.h"

namespace mt::claude {
namespace {

// Returns "" both when the variable is unset and when it is set to empty, so callers cannot tell
// the two apart.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The npm global bin folder; empty when its base folder is unknown.
std::string NpmGlobalBin() {
  // A set prefix is used even if its bin folder does not exist; Try and EnsurePATH check existence
  // later. Example: a prefix of /opt/npm gives /opt/npm/bin.
  if (std::string prefix = Env("NPM_CONFIG_PREFIX"); !prefix.empty()) return paths::Join(prefix, "bin");
  if (auto home = paths::HomeDir()) return paths::Join(*home, ".npm-global", "bin");
  return "";
}

// One candidate: the accepted path, or the note that goes into the list of
// what was searched.
struct CandidateResult {
  // Try fills exactly one of the two fields; ResolveOnce stops at the first non-empty accepted
  // value.
  std::string accepted;
  std::string searched;
};

CandidateResult Try(const std::string& candidate) {
  // A plain path is checked directly; a missing path or a folder is noted as its bare text.
  if (!HasPattern(candidate)) {
    // Only "not a folder" is checked, not permission bits, so a 0644 file is accepted.
    if (files::IsFileNotDir(candidate)) {
      log::Printf("[claude] resolved binary via candidate path: %s", candidate);
      return {candidate, ""};
    }
    return {"", candidate};
  }
  auto matches = Glob(candidate);
  // Each failure kind gets its own parenthesised note, so the final log line says why the
  // candidate failed, for example "(glob error: syntax error in pattern)" for an unclosed "[".
  if (!matches) return {"", candidate + " (glob error: " + matches.error().Message() + ")"};
  if (matches->empty()) return {"", candidate + " (no matches)"};
  // Matches are tried in the order Glob returns them; the first one that is not a folder wins.
  for (const std::string& m : *matches) {
    if (files::IsFileNotDir(m)) {
      log::Printf("[claude] resolved binary via candidate glob %q: %s", candidate, m);
      return {m, ""};
    }
  }
  return {"", candidate + " (matches present but not executable files)"};
}

Result<std::string> ResolveOnce() {
  // Trimming turns "  name \n" into "name", and an all-blank value behaves like an unset one.
  std::string explicit_value(strings::TrimSpace(Env("CLAUDE_CLI_BINARY")));
  if (!explicit_value.empty()) {
    // An absolute value must itself be an existing non-folder; any other value goes to
    // process::LookPath.
    if (paths::IsAbs(explicit_value)) {
      if (files::IsFileNotDir(explicit_value)) {
        log::Printf("[claude] resolved binary via CLAUDE_CLI_BINARY: %s", explicit_value);
        return explicit_value;
      }
    } else if (auto found = process::LookPath(explicit_value)) {
      log::Printf("[claude] resolved binary via CLAUDE_CLI_BINARY (PATH): %s", *found);
      return *found;
    }
    // Both failed branches reach this line; the search goes on instead of failing, so a stale
    // override does not hide an install found later.
    log::Printf("[claude] CLAUDE_CLI_BINARY=%q did not resolve; falling back to PATH + candidates",
                explicit_value);
  }

  if (auto found = process::LookPath("claude")) {
    log::Printf("[claude] resolved binary on PATH: %s", *found);
    return *found;
  }

  // One note per failed candidate, joined into the single not-found log line.
  std::vector<std::string> searched;
  for (const std::string& candidate : candidatePaths()) {
    CandidateResult r = Try(candidate);
    if (!r.accepted.empty()) return r.accepted;
    searched.push_back(std::move(r.searched));
  }
  log::Printf("[claude] binary not found; searched PATH + %d candidate paths: %s", searched.size(),
              strings::Join(searched, ", "));
  // This is the only error return; Resolve stores it, so later calls fail the same way without
  // searching again.
  return Fail(Error(process::kExecNotFound));
}

// The once-only guard and its result; replaced by ResetForTest.
struct Resolution {
  // The flag and its result are kept in one object so ResetForTest replaces both together.
  std::once_flag once;
  Result<std::string> result;
};
std::unique_ptr<Resolution> g_resolution = std::make_unique<Resolution>();

}  // namespace

Result<std::string> Resolve() {
  Resolution& r = *g_resolution;
  // Concurrent first callers wait for the single ResolveOnce run; then all of them return copies
  // of the same Result.
  std::call_once(r.once, [&r] { r.result = ResolveOnce(); });
  return r.result;
}

void ResetForTest() { g_resolution = std::make_unique<Resolution>(); }

// The order here is the search order. Without a home folder only the npm entry remains, and
// without both the list is empty.
std::vector<std::string> candidatePaths() {
  std::vector<std::string> out;
  if (std::string npm = NpmGlobalBin(); !npm.empty()) out.push_back(paths::Join(npm, "claude"));
  if (auto home = paths::HomeDir()) {
    out.push_back(paths::Join(*home, ".claude", "local", "claude"));
    out.push_back(paths::Join(*home, ".local", "bin", "claude"));
  }
  return out;
}

void EnsurePATH() {
  std::vector<std::string> folders;
  // A failed or empty resolution adds no folder; the other folders are still considered.
  if (auto resolved = Resolve(); resolved && !resolved->empty()) folders.push_back(paths::Dir(*resolved));
  // May push "" when the npm base is unknown; the loop below skips empty entries.
  folders.push_back(NpmGlobalBin());
  if (auto home = paths::HomeDir()) {
    folders.push_back(paths::Join(*home, ".claude", "local"));
    folders.push_back(paths::Join(*home, ".local", "bin"));
  }

  const std::string old = Env("PATH");
  std::vector<std::string> entries = strings::Split(old, ":");
  // Membership is by exact text, so "/x/" and "/x", or differently cased folders, count as
  // different entries.
  std::set<std::string> present(entries.begin(), entries.end());
  std::vector<std::string> added;
  for (const std::string& f : folders) {
    if (f.empty() || present.count(f) > 0 || !files::IsDir(f)) continue;
    added.push_back(f);
    // Adding to present stops a folder that appears twice in folders from being prepended twice.
    present.insert(f);
  }
  if (added.empty()) return;
  std::string value = strings::Join(added, ":");
  // The new folders go in front, in their order, and the old value follows. Example: old
  // "/usr/bin" with A and B added gives "A:B:/usr/bin"; an empty old PATH leaves no trailing ":".
  if (!old.empty()) value += ":" + old;
  ::setenv("PATH", value.c_str(), 1);  // a failure leaves PATH as it was
  log::Printf("[claude] PATH augmented with %d dir(s): %s", added.size(), strings::Join(added, ", "));
}

}  // namespace mt::claude
