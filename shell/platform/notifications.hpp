// Desktop notifications as the parts above the platform layer see them.
#pragma once

#include <string>

namespace korvane::platform {

/// One desktop notification. Clicking it raises the main window and hands
/// `target` back through `ApplicationOptions::on_notification`.
struct Notification {
  /// Identifies the notification: a second one with the same id replaces it.
  std::string id;
  std::string title;
  std::string body;
  /// Opaque text given back when the notification is clicked.
  std::string target;
};

}  // namespace korvane::platform
