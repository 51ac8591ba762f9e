// The program's entry: the command line, then the desktop application's
// start-up sequence, its event loop and its shutdown.
#pragma once

namespace mt::app {

// The reverse-domain identifier of the single-instance lock.
inline constexpr const char* kInstanceId = "org.marrowtide.MarrowTide";

int Main(int argc, char** argv);

}  // namespace mt::app
