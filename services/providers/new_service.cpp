// NewService with the program's own ways of reaching the assistant and the
// desktop: the locator, a terminal window for the login, the file manager.
#include <utility>

#include "services/claude/cli.h"
#include "services/claude/path.h"
#include "services/filemanager/reveal.h"
#include "services/providers/claude_probe.h"
#include "services/providers/service.h"

namespace mt::providers {

std::unique_ptr<Service> NewService(Store* store, std::function<void()> youtube_key_saved, ClaudeOps ops) {
  if (!ops.resolve) ops.resolve = claude::Resolve;
  if (!ops.launch_login) ops.launch_login = claude::LaunchLogin;
  if (!ops.reveal) ops.reveal = filemanager::Reveal;
  if (!ops.probe) ops.probe = ProbeClaudeAuth;
  return std::make_unique<Service>(store, std::move(youtube_key_saved), std::move(ops));
}

}  // namespace mt::providers
