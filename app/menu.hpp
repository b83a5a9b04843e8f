// The application menu and what its own items do.
#pragma once

#include "shell/platform/platform.hpp"

#include <string_view>

namespace korvane::app {

/// The six submenus: Korvane, File, Edit, View, Window, Help.
platform::MenuBar application_menu();

/// Menu-event handler: add_channel, check_updates, github; other ids do nothing.
void on_menu_event(platform::App& app, std::string_view id);

}  // namespace korvane::app
