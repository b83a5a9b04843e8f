// Locating, starting and watching the Telegram engine process.
#pragma once

#include "shell/platform/platform.hpp"

namespace korvane::engine {

/// Set-up step 1: locate and start the engine and attach the `Sidecar` state.
/// Never fails; problems end in the failed state with a message box.
void start_sidecar(platform::App& app);

/// Registers `telethon_execute`.
void register_commands(platform::CommandTable& table);

}  // namespace korvane::engine
