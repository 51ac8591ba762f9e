/*
 * Fills the assistant's auth status from a version run and a status run of its binary, and from
 * the sign-in files under the home folder. Either a successful status run or the sign-in files
 * mark it authenticated.
 */
#include "services/providers/claude_probe.h"

#include "base/paths.h"
#include "services/claude/cli.h"

namespace mt::providers {

ClaudeAuthStatus ProbeClaudeAuth(const Context& ctx, const std::string& binary_path) {
  ClaudeAuthStatus status;
  status.binaryPath = binary_path;
  // An empty path skips both runs, so the version fields stay empty and loggedIn stays false.
  if (!binary_path.empty()) {
    if (auto version = claude::Version(ctx, binary_path)) {
      status.binaryVersion = *version;
    } else {
      status.versionError = version.error().Message();
    }
    status.loggedIn = claude::AuthStatus(ctx, binary_path);
  }

  bool signed_in_files = false;
  // Without a home folder the file entries keep their defaults, so only the status run can
  // authenticate.
  if (auto home = paths::HomeDir()) {
    status.configFile = DescribeFile(paths::Join(*home, ".claude.json"));
    std::string state_dir = paths::Join(*home, ".claude");
    status.stateDir = DescribeFile(state_dir);
    status.credentialsFile = DescribeFile(paths::Join(state_dir, ".credentials.json"));
    signed_in_files = claude::SignedInFiles(*home);
  }
  status.authenticated = status.loggedIn || signed_in_files;
  return status;
}

}  // namespace mt::providers
