// The platform-neutral part of a running shell: checking and dispatching page
// calls, the event registrations of each window and the built-in operations.
// A backend derives from it, creates the windows, implements the App
// facilities it lacks and the *_impl hooks, and hands page calls in.
#pragma once

#include "shell/platform/application.hpp"
#include "shell/platform/event_registry.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvane::platform {

class ShellCore : public App {
public:
  explicit ShellCore(ApplicationOptions options) : options_(std::move(options)) {}

  const ApplicationOptions& options() const { return options_; }

  // --- App ---
  void emit(std::string_view event, const Json& payload) override;
  void emit_json_text(std::string_view event, std::string payload_json) override;
  bool has_window(std::string_view label) const override;

  /// One page call from the window `label`, whose web view shows
  /// `current_uri` (null when it shows nothing); `message_text` is empty when
  /// the page posted something other than a text. Main thread.
  void handle_page_call(std::string_view label, const char* current_uri,
                        std::optional<std::string_view> message_text, InvokeResolver reply);
  /// The window `label` committed a new document: its registrations end. Main thread.
  void document_committed(std::string_view label);

protected:
  /// Registers a window the backend has created. Main thread.
  void window_added(const WindowOptions& window);

  /// Starts moving the window with the pointer (plugin:window|start_dragging).
  virtual void start_dragging_impl(std::string_view label) = 0;
  /// Maximizes the window, or restores it when maximized.
  virtual void toggle_maximize_impl(std::string_view label) = 0;
  /// Runs a script in the window's page; nothing is reported back.
  virtual void evaluate_script_impl(std::string_view label, const std::string& script) = 0;

private:
  struct WindowState {
    WindowOptions options;
    EventRegistry events;
  };
  void run_builtin(WindowState& window, const std::string& op, const Json& args, InvokeResolver reply);
  /// Hands an event to the registrations of every window, or of `target` only.
  void deliver(const std::optional<std::string>& target, std::string_view event,
               std::string_view payload_json);

  ApplicationOptions options_;
  std::map<std::string, WindowState, std::less<>> window_states_;  // main thread only
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;  // read from any thread
};

}  // namespace korvane::platform
