// The application menu as the program describes it to the platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvane::platform {

/// A standard menu item: the platform gives it its label, accelerator and action.
enum class MenuRole {
  About, Services, Hide, HideOthers, ShowAll, Quit,
  Undo, Redo, Cut, Copy, Paste, SelectAll,
  Fullscreen, Minimize, Maximize, CloseWindow,
};

/// One entry of a submenu: the program's own item (with an id reported to the
/// menu handler), a standard item, or a separator.
struct MenuItem {
  enum class Kind { Custom, Standard, Separator };
  Kind kind = Kind::Separator;
  std::string id;           // Custom: reported to the menu handler
  std::string label;        // Custom: exact text shown
  std::string accelerator;  // Custom: e.g. "CmdOrCtrl+N"; empty for none
  MenuRole role = MenuRole::About;  // Standard

  static MenuItem custom(std::string id, std::string label, std::string accelerator = {}) {
    MenuItem item;
    item.kind = Kind::Custom;
    item.id = std::move(id);
    item.label = std::move(label);
    item.accelerator = std::move(accelerator);
    return item;
  }
  static MenuItem standard(MenuRole role) {
    MenuItem item;
    item.kind = Kind::Standard;
    item.role = role;
    return item;
  }
  static MenuItem separator() { return MenuItem{}; }
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

/// The application menu, submenus from left to right.
using MenuBar = std::vector<Submenu>;

}  // namespace korvane::platform
