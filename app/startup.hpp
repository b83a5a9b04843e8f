// The program's composition root: start-up order, the native command table and
// the application description handed to the platform layer.
#pragma once

#include "shell/platform/application.hpp"

namespace korvane::app {

/// The whole application as the platform layer builds it: window "main",
/// commands, schemes, page scripts, permissions, set-up step and menu handler.
platform::ApplicationOptions application_options(bool automation);

/// Installs the crash hook, builds the application and runs it.
[[noreturn]] void run(int argc, char** argv);

}  // namespace korvane::app
