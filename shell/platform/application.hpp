// What the program hands the platform layer to build and run the application:
// windows, commands, schemes, page scripts, the set-up step and the menu handler.
#pragma once

#include "shell/platform/platform.hpp"
#include "shell/platform/result.hpp"
#include "shell/platform/scheme.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

/// How one window is made.
struct WindowOptions {
  std::string label;
  std::string title;
  std::string url;  // first page loaded
  int width = 800, height = 600;          // inner (web view) size
  int min_width = 0, min_height = 0;      // inner minimum
  bool resizable = true;
  std::uint8_t background[4] = {255, 255, 255, 255};  // RGBA shown before paint
};

/// Decides on a built-in operation ("plugin:<group>|<op>") called from the
/// window with this label: success when granted, else the refusal text.
using BuiltinGuard = std::function<Result<void>(std::string_view window_label, std::string_view op)>;

/// Everything the platform layer needs to build and run the application.
struct ApplicationOptions {
  std::string identifier;
  std::string name;
  std::string version;  // "major.minor.patch"
  std::vector<WindowOptions> windows;
  CommandTable commands;
  std::vector<SchemeEntry> schemes;
  /// Scripts run in the page before any page script.
  std::vector<std::string> init_scripts;
  BuiltinGuard builtin_guard;
  /// Text of the refusal for a command name that is not in the table.
  std::function<std::string(std::string_view name)> unknown_command;
  /// Runs once on the main thread after the windows exist; a failure is fatal.
  std::function<Result<void>(App&)> setup;
  /// Runs once on the main thread after the event loop has ended, before the
  /// process exits (ending child processes in order).
  std::function<void(App&)> teardown;
  /// Called on the main thread with the id of an activated own menu item.
  std::function<void(App&, std::string_view id)> on_menu;
  /// Called on the main thread, after the main window was raised, with the
  /// `target` of a clicked desktop notification.
  std::function<void(App&, std::string_view target)> on_notification;
  /// Allows WebKit automation and hands the main web view to the session.
  bool automation = false;
  /// Ends the process once the main page reported DOMContentLoaded (start-up
  /// measurements).
  bool exit_after_load = false;
  /// Called with a fatal failure text (window creation, set-up); must not return.
  std::function<void(std::string_view message)> fatal;
};

}  // namespace korvane::platform
