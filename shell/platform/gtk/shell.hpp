// The GTK backend's application: windows, the main loop, the task pool and
// dialogs around the platform-neutral core. Private to shell/platform/gtk/.
#pragma once

#include "shell/platform/gtk/compat.hpp"
#include "shell/platform/gtk/dialogs.hpp"
#include "shell/platform/shell_core.hpp"
#include "shell/platform/task_pool.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace korvane::platform::gtk {

/// One top-level window with its web view.
struct Window {
  WindowOptions options;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // The last button press on the page, for starting a window move.
  guint press_button = 0;
  double press_x = 0, press_y = 0;
  guint32 press_time = 0;
  // Set once a close was asked for: the page is putting away what it holds.
  bool closing = false;
};

class GtkShell final : public ShellCore {
public:
  explicit GtkShell(ApplicationOptions options);

  // --- App ---
  void run_on_main(std::function<void()> task) override;
  void spawn(std::function<void()> task) override { pool_.spawn(std::move(task)); }
  Dialogs& dialogs() override { return dialogs_; }
  std::optional<std::filesystem::path> resource_dir() const override;
  Result<void> set_menu(const MenuBar& menu) override;  // menu.cpp
  bool open_url(std::string_view url) override;
  bool notify(const Notification& notification) override;  // notifications.cpp

  /// Opens the display, registers the schemes, creates the windows once the
  /// loop runs and runs it until the process ends.
  [[noreturn]] void start(int argc, char** argv);
  /// Ends the program: the options' teardown once, then the process.
  [[noreturn]] void exit_process();

private:
  // --- ShellCore hooks (window.cpp) ---
  void start_dragging_impl(std::string_view label) override;
  void toggle_maximize_impl(std::string_view label) override;
  void evaluate_script_impl(std::string_view label, const std::string& script) override;

  Window* find_window(std::string_view label);
  GtkWindow* main_window();
  void register_schemes(WebKitWebContext* context);  // schemes.cpp
  // window.cpp: a window is its top level, its content (scripts and the page's
  // calls), its web view and its close rule.
  Window* create_window(const WindowOptions& options, WebKitWebContext* context);
  void make_content(Window* w);
  void make_view(Window* w, WebKitWebContext* context, const GdkRGBA& background);
  void ensure_windows();
  void on_ready();
  void on_automation_started(WebKitAutomationSession* session);
  void start_notifications();                               // notifications.cpp
  void notification_clicked(const std::string& target);     // notifications.cpp
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);

  TaskPool pool_;
  GtkDialogs dialogs_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  bool gpu_compositing_ = true;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  bool windows_created_ = false;
  // Set once on the main thread before any notification is sent.
  GApplication* application_ = nullptr;
  std::atomic<bool> notifications_ready_{false};
};

}  // namespace korvane::platform::gtk
