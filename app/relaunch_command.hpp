// The page's way out when the engine could not be brought back: `app_relaunch`.
#pragma once

#include "shell/platform/commands.hpp"

namespace korvane::app {

/// Adds `app_relaunch`: starts a fresh instance of the whole program, answers
/// null, and ends this one a moment later. The new instance is started first,
/// so a failure to start it is the page's answer and this one keeps running.
void register_relaunch_command(platform::CommandTable& table);

}  // namespace korvane::app
