/*
 * Builds the menu bar, which has three custom items whose ids on_menu_event matches; every other
 * entry is a standard role.
 */
#include "app/menu.hpp"

#include "app/config.hpp"
#include "updates/updater.hpp"

namespace korvane::app {

using platform::MenuBar;
using platform::MenuItem;
using platform::MenuRole;

MenuBar application_menu() {
  auto standard = MenuItem::standard;
  auto separator = MenuItem::separator;
  return {
      {"Korvane",
       {standard(MenuRole::About), MenuItem::custom("check_updates", "Check for Updates\u2026"),
        separator(), standard(MenuRole::Services), separator(), standard(MenuRole::Hide),
        standard(MenuRole::HideOthers), standard(MenuRole::ShowAll), separator(),
        standard(MenuRole::Quit)}},
      {"File", {MenuItem::custom("add_channel", "Add Channel\u2026", "CmdOrCtrl+N")}},
      {"Edit",
       {standard(MenuRole::Undo), standard(MenuRole::Redo), separator(), standard(MenuRole::Cut),
        standard(MenuRole::Copy), standard(MenuRole::Paste), standard(MenuRole::SelectAll)}},
      {"View", {standard(MenuRole::Fullscreen)}},
      {"Window",
       {standard(MenuRole::Minimize), standard(MenuRole::Maximize), separator(),
        standard(MenuRole::CloseWindow)}},
      {"Help", {MenuItem::custom("github", "Open Korvane on GitHub")}},
  };
}

void on_menu_event(platform::App& app, std::string_view id) {
  if (id == "add_channel") {
    // The event is emitted only while the main window exists; otherwise the click does nothing.
    if (app.has_window(config::kMainWindowLabel)) app.emit("menu:add-channel", nullptr);
  } else if (id == "check_updates") {
    // The updater is looked up in the app's managed state, where the set-up step puts it; until
    // then the item does nothing. manual=true marks the check as asked for by the user.
    if (auto updater = app.state<updates::Updater>()) updater->start_check(app, /*manual=*/true);
  } else if (id == "github") {
    app.open_url(config::kProjectPageUrl);
  }
}

}  // namespace korvane::app
