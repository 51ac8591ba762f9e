#include "command_line.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/log.h"
#include "services/version.h"

namespace mt::app {

Subcommand ParseSubcommand(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return Subcommand::kDesktop;
  std::string_view first = argv[1];
  if (first == "version" || first == "--version") return Subcommand::kVersion;
  if (first == "mcp") return Subcommand::kMcp;
  return Subcommand::kDesktop;
}

namespace {
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

void runSubcommand(int argc, char** argv) {
  switch (ParseSubcommand(argc, argv)) {
    case Subcommand::kDesktop:
      return;
    case Subcommand::kVersion:
      WriteAll(1, std::string(services::Version) + "\n");
      std::exit(0);
    case Subcommand::kMcp:
      // The tool server arrives with the Live tools; until then the mode
      // says so and fails rather than pretending to serve.
      log::SetPrefix(log::Prefix::kDateTime, "marrowtide mcp: ");
      log::Line("the MCP tool server is not part of this build");
      std::exit(1);
  }
}

}  // namespace mt::app
