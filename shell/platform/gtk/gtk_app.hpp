// The GTK 3 + WebKitGTK 4.1 backend of the platform layer.
#pragma once

#include "shell/platform/application.hpp"

namespace korvane::platform::gtk {

/// Builds the application from `options` and runs the event loop; returns only
/// when the process ends.
[[noreturn]] void run(ApplicationOptions options, int argc, char** argv);

}  // namespace korvane::platform::gtk
