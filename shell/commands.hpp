// The shell's own native commands.
#pragma once

#include "shell/platform/platform.hpp"

namespace korvane::shell {

/// Registers get_media_dir and open_external (both answered at once).
void register_commands(platform::CommandTable& table);

}  // namespace korvane::shell
