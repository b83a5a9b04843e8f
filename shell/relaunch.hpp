// Starting this program again: the executable it was launched as, with the
// arguments, working folder and environment it was launched with.
#pragma once

#include "shell/platform/result.hpp"

#include <string>

namespace korvane::shell {

/// Starts a new instance of this program. The executable path, arguments and
/// working folder are the ones read when this process was loaded, so a later
/// change (an update swapping the installation, a change of folder) does not
/// change what is started. The new instance inherits no descriptor beyond the
/// standard streams. Fails with the reason when it could not be started.
platform::Result<void> start_new_instance();

/// Ends this process the way closing the window does.
[[noreturn]] void quit_now();

/// Starts a new instance and ends this process; returns only when the new
/// instance could not be started, with the failure text.
std::string relaunch_self();

}  // namespace korvane::shell
