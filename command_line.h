// The command line: only the first argument counts, matched exactly.
#pragma once

namespace mt::app {

enum class Subcommand { kDesktop, kVersion, kMcp };

Subcommand ParseSubcommand(int argc, char** argv);

// Runs "version" and "mcp" and exits the process with their status; returns
// for the desktop application, before anything is logged or opened.
void runSubcommand(int argc, char** argv);

}  // namespace mt::app
