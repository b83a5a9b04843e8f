// The application's fixed settings. Nothing here is read at run time; every
// value is compiled in, and the start-up wiring hands each piece what it needs.
#pragma once

#include "shell/permissions.hpp"

#include <cstdint>
#include <string_view>

#ifndef KORVANE_VERSION_TEXT
#error "KORVANE_VERSION_TEXT comes from the build (the project version)"
#endif

namespace korvane::config {

// Identity.
inline constexpr std::string_view kProductName = "Korvane";
inline constexpr std::string_view kVersion = KORVANE_VERSION_TEXT;
inline constexpr std::string_view kIdentifier = "com.korvane.app";
inline constexpr std::string_view kPackageDescription = "Telegram channel analytics for Linux";

// The one window.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Korvane";
inline constexpr std::string_view kMainDocument = "/index.html";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 1024;
inline constexpr int kWindowMinHeight = 700;
struct Rgba {
  std::uint8_t red, green, blue, alpha;
};
inline constexpr Rgba kBackground{15, 17, 21, 255};  // #0F1115

// What the page in the main window may call beyond the program's own
// commands: events, window dragging and the maximize toggle. Other windows
// get nothing.
inline constexpr std::string_view kMainWindowOperations[] = {
    "plugin:event|listen",          "plugin:event|unlisten",
    "plugin:event|emit",            "plugin:event|emit_to",
    "plugin:window|start_dragging", "plugin:window|toggle_maximize",
};
inline constexpr shell::WindowGrant kGrants[] = {{kMainWindowLabel, kMainWindowOperations}};

// Where the page comes from and where its media live. The app origin is a
// private scheme served from the asset table; the local-file scheme serves
// only files under the media folder pattern ($HOME is the user's home) and
// the media folder the application data directory rule gives now.
inline constexpr std::string_view kAppScheme = "korvane";
inline constexpr std::string_view kAppOrigin = "korvane://localhost";
inline constexpr std::string_view kMediaScheme = "korvane-media";
inline constexpr std::string_view kLocalFileScheme = "korvane-file";
inline constexpr std::string_view kLocalFilePatterns[] = {
    "$HOME/.local/share/Korvane/media/**",
};

// Menu and links.
inline constexpr std::string_view kProjectPageUrl = "https://github.com/korvane/korvane";

// Updates (read by the update check).
inline constexpr std::string_view kUpdateEndpoint = "https://updates.korvane.app/latest.json";

}  // namespace korvane::config
