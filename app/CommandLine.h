// OrboDisplay's command line and start-up environment, settled before the application object
// exists: --help and --version answer without a window or a setting, a missing display is a
// clear message instead of Qt's abort, and a Wayland session runs the program through XWayland.
#pragma once

#include <optional>

namespace orbo {

// Returns the exit code when OrboDisplay should end now (help, version, usage error, no
// display); none to go on. Call first thing in main.
std::optional<int> prepareStart(int argc, char** argv);

} // namespace orbo
