#include "shell/platform/gtk/gtk_app.hpp"

#include "shell/platform/executable.hpp"
#include "shell/platform/gtk/main_loop.hpp"
#include "shell/platform/gtk/shell.hpp"
#include "shell/platform/open_pattern.hpp"
#include "shell/platform/rendering.hpp"
#include "shell/platform/write_all.hpp"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>

namespace korvane::platform::gtk {

namespace {
constexpr unsigned kPoolThreads = 4;

// WebKit keeps the page's storage in $XDG_DATA_HOME/<program name> and its
// caches in $XDG_CACHE_HOME/<program name>, made with the process's umask
// (0755). They hold what the page stores for this user, so they are made, or
// turned, user-only before WebKit opens them; the place stays, so nothing
// stored there is lost.
void make_web_storage_private() {
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    gchar* dir = g_build_filename(base, g_get_prgname(), nullptr);
    if (g_mkdir_with_parents(dir, 0700) != 0 || g_chmod(dir, 0700) != 0) {
      std::fprintf(stderr, "[shell] cannot make %s private: %s\n", dir, g_strerror(errno));
    }
    g_free(dir);
  }
}
}  // namespace

GtkShell::GtkShell(ApplicationOptions options)
    : ShellCore(std::move(options)),
      pool_(kPoolThreads),
      dialogs_([this] { return main_window(); }),
      main_thread_(std::this_thread::get_id()) {}

void GtkShell::run_on_main(std::function<void()> task) { post_to_main(std::move(task)); }

std::optional<std::filesystem::path> GtkShell::resource_dir() const {
  const auto& exe = executable_path();
  if (!exe.ok()) return std::nullopt;
  auto folder = exe.value().parent_path();
  if (folder.filename() != "bin") return std::nullopt;
  return folder.parent_path() / "lib" / "korvane";
}

bool GtkShell::open_url(std::string_view url) {
  if (!matches_open_pattern(url)) return false;
  std::string text(url);
  auto launch = [text] {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
      if (error) g_error_free(error);
      return false;
    }
    return true;
  };
  if (std::this_thread::get_id() == main_thread_) return launch();
  run_on_main([launch] { launch(); });
  return true;
}

Window* GtkShell::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkWindow* GtkShell::main_window() {
  auto it = windows_.find("main");
  if (it == windows_.end() && !windows_.empty()) it = windows_.begin();
  return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
}

void GtkShell::ensure_windows() {
  // The automation session may ask for the main view before the loop's ready
  // callback ran; the windows are created once, whichever comes first.
  if (windows_created_) return;
  windows_created_ = true;
  for (const auto& window : options().windows) {
    if (!create_window(window, context_)) {
      options().fatal("failed to create the window \"" + window.label + "\"");
    }
  }
}

void GtkShell::on_ready() {
  ensure_windows();
  if (options().setup) {
    if (auto set_up = options().setup(*this); !set_up.ok()) options().fatal(set_up.error());
  }
}

void GtkShell::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, options().name.c_str());
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  std::sscanf(options().version.c_str(), "%u.%u.%u", &major, &minor, &patch);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* shell = static_cast<GtkShell*>(data);
                     shell->ensure_windows();
                     Window* main = shell->find_window("main");
                     return main ? main->view : nullptr;
                   }),
                   this);
}

void GtkShell::start(int argc, char** argv) {
  g_set_prgname(options().identifier.c_str());
  g_set_application_name(options().name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    // No display is the user's setting, not a failure of the program: one line
    // saying so and exit status 1, with no crash-log entry.
    std::fprintf(stderr, "%s cannot open the display: start it in a graphical session (DISPLAY or WAYLAND_DISPLAY)\n",
                 options().name.c_str());
    std::exit(1);
  }

  const RenderingChoice rendering = rendering_for_this_machine();
  gpu_compositing_ = rendering.gpu_compositing;
  write_stderr_line("[shell] " + rendering.reason);

  make_web_storage_private();
  context_ = webkit_web_context_get_default();
  register_schemes(context_);
  if (options().automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       static_cast<GtkShell*>(data)->on_automation_started(session);
                     }),
                     this);
  }

  start_notifications();
  post_to_main([this] { on_ready(); });
  gtk_main();
  exit_process();
}

void GtkShell::exit_process() {
  static bool tearing_down = false;
  if (!tearing_down && options().teardown) {
    tearing_down = true;
    options().teardown(*this);
  }
  std::fflush(nullptr);
  _exit(0);
}

void run(ApplicationOptions options, int argc, char** argv) {
  // Lives for the whole process: the loop ends it with _exit.
  auto* shell = new GtkShell(std::move(options));
  shell->start(argc, argv);
}

}  // namespace korvane::platform::gtk
