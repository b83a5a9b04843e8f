// The running application as native commands, the set-up step and the menu
// handler see it.
#pragma once

#include "shell/platform/dialogs.hpp"
#include "shell/platform/invoke.hpp"
#include "shell/platform/menu.hpp"
#include "shell/platform/notifications.hpp"
#include "shell/platform/result.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

namespace korvane::platform {

class App {
public:
  virtual ~App() = default;

  /// Sends an event to every web view; fire-and-forget, callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  /// Same, with the payload already serialised as JSON text.
  virtual void emit_json_text(std::string_view event, std::string payload_json) = 0;
  /// Runs `task` on the main thread (queued; never runs inline).
  virtual void run_on_main(std::function<void()> task) = 0;
  /// Runs `task` on the shell's task pool.
  virtual void spawn(std::function<void()> task) = 0;
  /// Whether a window with this label exists.
  virtual bool has_window(std::string_view label) const = 0;
  /// Native dialogs owned by the main window (main thread only).
  virtual Dialogs& dialogs() = 0;
  /// The platform's resource folder for the application, when it can be determined.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;
  /// Installs the application menu (main thread). Fails with the reason.
  virtual Result<void> set_menu(const MenuBar& menu) {
    (void)menu;
    return Result<void>::failure("no application menu on this platform");
  }
  /// The open service: opens `url` with the desktop's default handler when it
  /// matches the open pattern, never through a shell. False when refused or failed.
  virtual bool open_url(std::string_view url) {
    (void)url;
    return false;
  }

  /// Shows a desktop notification (any thread). False when the platform has
  /// no notification service (the base class, or no session bus).
  virtual bool notify(const Notification& notification) {
    (void)notification;
    return false;
  }

  /// Attaches the one managed state of type T (replacing an earlier one).
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    states_[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(value));
  }
  /// The managed state of type T, or null when none is attached.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

private:
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace korvane::platform
