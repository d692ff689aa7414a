// OrboDisplay's command line and start-up environment, settled before the application object
// exists: --help and --version answer without a window or a setting, a missing display is a
// clear message instead of Qt's abort, and a Wayland session runs the program through XWayland.
// The options of its own (--style, --fullscreen, --hidden, --start-saver) become a launch
// request; Qt's own options (-platform, -display, …) are left for the application object.
#pragma once

#include "app/LaunchRequest.h"

#include <optional>
#include <vector>

namespace orbo {

struct StartArguments {
    LaunchRequest request;
    std::vector<char*> qtArguments; // the program name and Qt's options, for QApplication
};

// Returns the exit code when OrboDisplay should end now (help, version, usage error, no
// display); none to go on, with the arguments filled in. Call first thing in main.
std::optional<int> prepareStart(int argc, char** argv, StartArguments& start);

} // namespace orbo
