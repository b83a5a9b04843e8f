// The program's entry: start-up order, the native command table and the
// application description handed to the platform layer.
#pragma once

#include "shell/platform/application.hpp"

namespace korvane::shell {

/// The whole application as the platform layer builds it: window "main",
/// commands, schemes, page scripts, permissions, set-up step and menu handler.
platform::ApplicationSpec application_spec(bool automation);

/// Installs the crash hook, builds the application and runs it.
[[noreturn]] void run(int argc, char** argv);

}  // namespace korvane::shell
