// Locating, starting and watching the Telegram engine process.
#pragma once

#include "shell/platform/platform.hpp"

#include <chrono>

namespace korvane::engine {

/// Set-up step 1: locate and start the engine and attach the `Sidecar` state.
/// Never fails; problems end in the failed state with a message box.
void start_sidecar(platform::App& app);

/// How long the quitting shell waits for the engine, after closing its input
/// and again after SIGTERM.
inline constexpr std::chrono::milliseconds kEngineEndGrace{2000};

/// Ends the engine in order as the program quits (`EngineWatch::end`): closes
/// its input, waits up to `grace`, then SIGTERM; nothing when none runs.
void end_engine(platform::App& app, std::chrono::milliseconds grace = kEngineEndGrace);

/// Registers `telethon_execute`.
void register_commands(platform::CommandTable& table);

}  // namespace korvane::engine
