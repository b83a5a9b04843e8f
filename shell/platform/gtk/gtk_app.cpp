#include "shell/platform/gtk/gtk_app.hpp"

#include "shell/platform/gtk/bridge_script.inc"
#include "shell/platform/open_pattern.hpp"
#include "shell/platform/task_pool.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

namespace korvane::platform::gtk {
namespace {

constexpr unsigned kPoolThreads = 4;

/// Runs a std::function once from the GLib main loop.
gboolean run_queued(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void delete_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(task)),
                  delete_queued);
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// The page's promise for one call; answered exactly once, on the main thread.
class ReplySink final : public InvokeReplySink {
public:
  ReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : handles_(new Handles{webkit_script_message_reply_ref(reply),
                             JSC_CONTEXT(g_object_ref(context))}) {}
  ~ReplySink() override {
    if (!answered_.exchange(true)) finish(false, "the command ended without an answer");
  }
  void resolve(Json value) override { resolve_json_text(dump(value)); }
  void resolve_json_text(std::string json_text) override {
    if (!answered_.exchange(true)) finish(true, std::move(json_text));
  }
  void reject(std::string message) override {
    if (!answered_.exchange(true)) finish(false, std::move(message));
  }

private:
  struct Handles {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  void finish(bool ok, std::string text) {
    Handles* h = handles_;
    post_to_main([h, ok, text = std::move(text)] {
      if (ok) {
        JSCValue* value = jsc_value_new_from_json(h->context, text.c_str());
        if (value && !jsc_context_get_exception(h->context)) {
          webkit_script_message_reply_return_value(h->reply, value);
        } else {
          jsc_context_clear_exception(h->context);
          webkit_script_message_reply_return_error_message(h->reply, "invalid result from command");
        }
        if (value) g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(h->reply, text.c_str());
      }
      webkit_script_message_reply_unref(h->reply);
      g_object_unref(h->context);
      delete h;
    });
  }
  Handles* handles_;
  std::atomic<bool> answered_{false};
};

class GtkDialogs final : public Dialogs {
public:
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void message_box(const MessageBoxOptions& options, std::function<void(int)> done) override {
    GtkMessageType type = options.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                          : options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                                 : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent_(), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               GTK_BUTTONS_NONE, "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    if (options.buttons.empty()) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
    } else {
      for (size_t i = 0; i < options.buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), static_cast<int>(i));
      }
    }
    auto* callback = new std::function<void(int)>(std::move(done));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
          auto* cb = static_cast<std::function<void(int)>*>(data);
          gtk_widget_destroy(GTK_WIDGET(d));
          if (*cb) (*cb)(response >= 0 ? response : -1);
        }),
        callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
  }

  void save_file(const SaveDialogOptions& options,
                 std::function<void(std::optional<std::filesystem::path>)> done) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        options.title.empty() ? nullptr : options.title.c_str(), parent_(),
        GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
        GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Start where people keep their files rather than in the process's working folder.
    const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const gchar* start = documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
    if (start && g_file_test(start, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, start);
    if (!options.suggested_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
    }
    for (const auto& filter : options.filters) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filter.name.c_str());
      for (const auto& ext : filter.extensions) {
        std::string pattern = "*." + ext;
        gtk_file_filter_add_pattern(f, pattern.c_str());
        gchar* upper = g_ascii_strup(pattern.c_str(), -1);
        gtk_file_filter_add_pattern(f, upper);
        g_free(upper);
      }
      gtk_file_chooser_add_filter(chooser, f);
    }
    using Done = std::function<void(std::optional<std::filesystem::path>)>;
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
          std::optional<std::filesystem::path> chosen;
          if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
              chosen = std::filesystem::path(name);
              g_free(name);
            }
          }
          gtk_widget_destroy(GTK_WIDGET(d));
          auto* cb = static_cast<Done*>(data);
          if (*cb) (*cb)(std::move(chosen));
        }),
        new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
  }

private:
  std::function<GtkWindow*()> parent_;
};

struct Window {
  std::string label;
  WindowSpec spec;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // The last button press on the page, for starting a window move.
  guint press_button = 0;
  double press_x = 0, press_y = 0;
  guint32 press_time = 0;
  // Page event registrations: event name -> ids. Reset with every new document.
  std::map<std::string, std::set<long long>> listeners;
};

class Shell final : public App {
public:
  explicit Shell(ApplicationSpec spec)
      : spec_(std::move(spec)),
        pool_(kPoolThreads),
        dialogs_([this] { return main_window(); }),
        main_thread_(std::this_thread::get_id()) {}

  // --- App ---
  void emit(std::string_view event, const Json& payload) override {
    emit_json_text(event, dump(payload));
  }
  void emit_json_text(std::string_view event, std::string payload_json) override {
    run_on_main([this, event = std::string(event), payload = std::move(payload_json)] {
      for (auto& [label, window] : windows_) deliver(*window, event, payload);
    });
  }
  void run_on_main(std::function<void()> task) override { post_to_main(std::move(task)); }
  void spawn(std::function<void()> task) override { pool_.spawn(std::move(task)); }
  bool has_window(std::string_view label) const override {
    std::lock_guard lock(labels_mutex_);
    return labels_.count(std::string(label)) > 0;
  }
  Dialogs& dialogs() override { return dialogs_; }
  std::optional<std::filesystem::path> resource_dir() const override {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    auto folder = exe.parent_path();
    if (folder.filename() != "bin") return std::nullopt;
    return folder.parent_path() / "lib" / "korvane";
  }
  std::optional<std::string> set_menu(const MenuBar& menu) override;
  bool open_url(std::string_view url) override {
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

  // --- start-up ---
  [[noreturn]] void start(int argc, char** argv);

private:
  GtkWindow* main_window() {
    auto it = windows_.find("main");
    if (it == windows_.end() && !windows_.empty()) it = windows_.begin();
    return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
  }
  void register_schemes(WebKitWebContext* context);
  Window* create_window(const WindowSpec& spec, WebKitWebContext* context);
  void ensure_windows();
  void on_ready();
  void on_invoke(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  void run_builtin(Window& window, const std::string& op, const Json& args, InvokeResolver reply);
  void deliver(Window& window, const std::string& event, const std::string& payload_json);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);

  ApplicationSpec spec_;
  TaskPool pool_;
  GtkDialogs dialogs_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  mutable std::mutex labels_mutex_;
  std::set<std::string> labels_;
  long long next_listener_id_ = 1;
  bool windows_created_ = false;
};

// ---------------------------------------------------------------- schemes

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse answer) {
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void Shell::register_schemes(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& scheme : spec_.schemes) {
    auto* handler = new SchemeHandler(scheme.handler);
    webkit_web_context_register_uri_scheme(
        context, scheme.name.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          const auto& handle = *static_cast<SchemeHandler*>(data);
          finish_scheme_request(request, handle(webkit_uri_scheme_request_get_uri(request)));
        },
        handler, [](gpointer data) { delete static_cast<SchemeHandler*>(data); });
    // Secure, so the app origin is a secure context and media load into it
    // without mixed-content blocking; CORS-enabled, so module scripts and
    // fetches work across the private schemes.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
  }
}

// ---------------------------------------------------------------- windows

bool is_own_document(std::string_view uri, std::string_view start_url) {
  auto origin_end = start_url.find('/', start_url.find("://") + 3);
  std::string_view origin = start_url.substr(0, origin_end);
  return uri.starts_with(std::string(origin) + "/") || uri == origin;
}

gboolean Shell::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<Shell*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const Window* window = nullptr;
  for (auto& [label, w] : self->windows_) {
    if (w->view == view) window = w.get();
  }
  bool own = window && is_own_document(uri, window->spec.url);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (own || uri.starts_with("about:"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The window only ever shows the program's own page: anything else a link
  // points to goes to the user's browser, never into the window where it
  // could reach the native commands.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action)) self->open_url(uri);
  return TRUE;
}

Window* Shell::create_window(const WindowSpec& spec, WebKitWebContext* context) {
  auto window = std::make_unique<Window>();
  window->label = spec.label;
  window->spec = spec;
  Window* w = window.get();

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(w->window), spec.resizable);
  gtk_window_set_default_size(GTK_WINDOW(w->window), spec.width, spec.height);
  GdkRGBA background{spec.background[0] / 255.0, spec.background[1] / 255.0,
                     spec.background[2] / 255.0, spec.background[3] / 255.0};
  {
    // The window shows the page's colour before the first paint.
    GtkCssProvider* css = gtk_css_provider_new();
    gchar* color = gdk_rgba_to_string(&background);
    std::string rule = std::string("window.korvane-window { background-color: ") + color + "; }";
    g_free(color);
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    GtkStyleContext* style = gtk_widget_get_style_context(w->window);
    gtk_style_context_add_class(style, "korvane-window");
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  w->content = webkit_user_content_manager_new();
  auto add_script = [&](const char* source) {
    WebKitUserScript* script = webkit_user_script_new(
        source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
  };
  add_script(kBridgeScript);
  for (const auto& source : spec_.init_scripts) add_script(source.c_str());

  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "korvane",
                                                                         nullptr);
  struct InvokeContext {
    Shell* shell;
    Window* window;
  };
  g_signal_connect_data(
      w->content, "script-message-with-reply-received::korvane",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        auto* ctx = static_cast<InvokeContext*>(data);
        ctx->shell->on_invoke(*ctx->window, value, reply);
        return TRUE;
      }),
      new InvokeContext{this, w}, [](gpointer data, GClosure*) { delete static_cast<InvokeContext*>(data); },
      GConnectFlags(0));
  if (spec_.exit_after_load && spec.label == "main") {
    webkit_user_content_manager_register_script_message_handler(w->content, "korvaneLoaded");
    g_signal_connect(w->content, "script-message-received::korvaneLoaded",
                     G_CALLBACK(+[](WebKitUserContentManager*, gpointer, gpointer) {
                       std::fflush(nullptr);
                       _exit(0);
                     }),
                     nullptr);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", w->content, "settings", settings,
                                         "is-controlled-by-automation", spec_.automation ? TRUE : FALSE,
                                         nullptr));
  g_object_unref(settings);
  webkit_web_view_set_background_color(w->view, &background);
  // The minimum applies to the page; the menu bar adds to it.
  gtk_widget_set_size_request(GTK_WIDGET(w->view), spec.min_width, spec.min_height);

  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(w->view, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->press_button = event->button;
                     win->press_x = event->x_root;
                     win->press_y = event->y_root;
                     win->press_time = event->time;
                     return FALSE;
                   }),
                   w);
  g_signal_connect(w->view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->listeners.clear();
                   }),
                   w);
  // WebKit's context menu offers reload and inspection, which a desktop
  // window does not; text editing entries stay.
  g_signal_connect(w->view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) -> gboolean {
                     return !webkit_hit_test_result_context_is_editable(hit) &&
                            !webkit_hit_test_result_context_is_selection(hit) &&
                            (webkit_context_menu_remove_all(menu), TRUE);
                   }),
                   nullptr);

  // A request to close the page's window (an automation session ending, a
  // script) closes the window like its close button.
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     gtk_window_close(GTK_WINDOW(static_cast<Window*>(data)->window));
                   }),
                   w);

  // The page sees each key before the menu's accelerators do: a key the page
  // handles (a shortcut it prevents, typing in a field) never also fires a menu
  // item. WebKit hands back the keys the page left alone; those go to the
  // accelerators only, since propagating them again would send them to the
  // page a second time.
  g_signal_connect(w->window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer) -> gboolean {
                     if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) return TRUE;
                     gtk_window_activate_key(GTK_WINDOW(window), event);
                     return TRUE;
                   }),
                   nullptr);

  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), w->box);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     // Closing the one window ends the program; the engine's
                     // input closes with the process.
                     std::fflush(nullptr);
                     _exit(0);
                   }),
                   nullptr);

  {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(spec.label);
  }
  windows_[spec.label] = std::move(window);
  webkit_web_view_load_uri(w->view, spec.url.c_str());
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return w;
}

// ---------------------------------------------------------------- page calls

void Shell::on_invoke(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto sink = std::make_shared<ReplySink>(reply, jsc_value_get_context(value));
  InvokeResolver resolver(sink);
  sink.reset();

  // Only the program's own document may call in.
  const char* current = webkit_web_view_get_uri(window.view);
  if (!current || !is_own_document(current, window.spec.url)) {
    resolver.reject("calls are accepted from the application page only");
    return;
  }
  if (!jsc_value_is_string(value)) {
    resolver.reject("invalid call: expected a message text");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    resolver.reject("invalid call: expected {cmd, args}");
    return;
  }
  std::string cmd = message["cmd"].get<std::string>();
  Json args = message.value("args", Json::object());
  if (!args.is_object()) {
    resolver.reject("invalid args for command " + cmd + ": expected an object");
    return;
  }

  if (cmd.starts_with("plugin:")) {
    if (auto refusal = spec_.builtin_guard ? spec_.builtin_guard(window.label, cmd)
                                           : std::optional<std::string>(cmd + " not allowed")) {
      resolver.reject(*refusal);
      return;
    }
    run_builtin(window, cmd, args, resolver);
    return;
  }
  const CommandSpec* command = spec_.commands.find(cmd);
  if (!command) {
    resolver.reject(spec_.unknown_command ? spec_.unknown_command(cmd)
                                          : "command " + cmd + " not found");
    return;
  }
  if (command->thread == CommandThread::Immediate) {
    command->handler(*this, args, resolver);
  } else {
    spawn([this, handler = command->handler, args = std::move(args), resolver] {
      handler(*this, args, resolver);
    });
  }
}

void Shell::run_builtin(Window& window, const std::string& op, const Json& args,
                        InvokeResolver reply) {
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (op == "plugin:event|listen") {
    auto event = text_arg("event");
    if (!event) return reply.reject("invalid args `event` for command `listen`");
    long long id = next_listener_id_++;
    window.listeners[*event].insert(id);
    return reply.resolve(id);
  }
  if (op == "plugin:event|unlisten") {
    auto event = text_arg("event");
    auto id = args.find("eventId");
    if (!event || id == args.end() || !id->is_number_integer()) {
      return reply.reject("invalid args for command `unlisten`: expected `event` and `eventId`");
    }
    if (auto it = window.listeners.find(*event); it != window.listeners.end()) {
      it->second.erase(id->get<long long>());
      if (it->second.empty()) window.listeners.erase(it);
    }
    return reply.resolve(nullptr);
  }
  if (op == "plugin:event|emit" || op == "plugin:event|emit_to") {
    auto event = text_arg("event");
    if (!event) return reply.reject("invalid args `event` for command `emit`");
    std::string payload = dump(args.value("payload", Json()));
    std::optional<std::string> target;
    if (op == "plugin:event|emit_to") {
      const Json& t = args.value("target", Json());
      if (t.is_string()) target = t.get<std::string>();
      else if (t.is_object() && t.value("label", Json()).is_string()) target = t["label"].get<std::string>();
      else return reply.reject("invalid args `target` for command `emit_to`");
    }
    for (auto& [label, w] : windows_) {
      if (!target || *target == label) deliver(*w, *event, payload);
    }
    return reply.resolve(nullptr);
  }
  if (op == "plugin:window|start_dragging") {
    if (window.press_button != 0) {
      gtk_window_begin_move_drag(GTK_WINDOW(window.window), static_cast<gint>(window.press_button),
                                 static_cast<gint>(window.press_x), static_cast<gint>(window.press_y),
                                 window.press_time);
    }
    return reply.resolve(nullptr);
  }
  if (op == "plugin:window|toggle_maximize") {
    GtkWindow* gtk_window = GTK_WINDOW(window.window);
    if (gtk_window_is_maximized(gtk_window)) gtk_window_unmaximize(gtk_window);
    else gtk_window_maximize(gtk_window);
    return reply.resolve(nullptr);
  }
  reply.reject(op + " not allowed on window \"" + window.label + "\"");
}

void Shell::deliver(Window& window, const std::string& event, const std::string& payload_json) {
  auto it = window.listeners.find(event);
  if (it == window.listeners.end() || it->second.empty()) return;
  std::string ids;
  for (long long id : it->second) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  std::string script = "(function(){var i=window.__KORVANE_IPC__;if(!i)return;var e=" +
                       dump(Json(event)) + ",p=" + payload_json + ";[" + ids +
                       "].forEach(function(id){i.__dispatch(e,id,p)})})()";
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- menu

std::string gtk_accelerator(std::string_view spec) {
  std::string out;
  std::string_view rest = spec;
  while (true) {
    auto plus = rest.find('+');
    if (plus == std::string_view::npos || plus == rest.size() - 1) break;
    std::string_view mod = rest.substr(0, plus);
    if (mod == "CmdOrCtrl" || mod == "CommandOrControl" || mod == "Ctrl" || mod == "Control") out += "<Primary>";
    else if (mod == "Shift") out += "<Shift>";
    else if (mod == "Alt") out += "<Alt>";
    rest.remove_prefix(plus + 1);
  }
  std::string key(rest);
  if (key.size() == 1) key[0] = static_cast<char>(g_ascii_tolower(key[0]));
  return out + key;
}

std::optional<std::string> Shell::set_menu(const MenuBar& menu) {
  auto it = windows_.find("main");
  if (it == windows_.end()) return "no main window to carry the menu";
  Window& w = *it->second;
  if (w.menubar) gtk_widget_destroy(w.menubar);

  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(w.window), accels);
  GtkWidget* bar = gtk_menu_bar_new();

  auto add_item = [&](GtkWidget* submenu, const char* label, const char* accelerator,
                      std::function<void()> action) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    if (accelerator && *accelerator) {
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(accelerator, &key, &mods);
      if (key == 0) return false;
      gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
        }),
        new std::function<void()>(std::move(action)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(submenu), item);
    return true;
  };
  auto editing = [&w](const char* command) {
    return [view = w.view, command] { webkit_web_view_execute_editing_command(view, command); };
  };
  GtkWindow* gwin = GTK_WINDOW(w.window);

  for (const auto& sub : menu) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accels);
    bool last_was_separator = true;  // no separator at the top
    for (const auto& item : sub.items) {
      bool added = false;
      switch (item.kind) {
        case MenuItem::Kind::Separator:
          if (!last_was_separator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
            last_was_separator = true;
          }
          continue;
        case MenuItem::Kind::Custom: {
          std::string accel = gtk_accelerator(item.accelerator);
          added = add_item(submenu, item.label.c_str(), accel.c_str(),
                           [this, id = item.id] { if (spec_.on_menu) spec_.on_menu(*this, id); });
          if (!added) return "cannot parse the accelerator \"" + item.accelerator + "\"";
          break;
        }
        case MenuItem::Kind::Standard:
          switch (item.role) {
            case MenuRole::About:
              added = add_item(submenu, ("About " + spec_.name).c_str(), nullptr, [this, gwin] {
                GtkWidget* about = gtk_about_dialog_new();
                gtk_window_set_transient_for(GTK_WINDOW(about), gwin);
                gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), spec_.name.c_str());
                gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), spec_.version.c_str());
                g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
                gtk_widget_show_all(about);
              });
              break;
            // No counterpart on this desktop: left out.
            case MenuRole::Services:
            case MenuRole::Hide:
            case MenuRole::HideOthers:
            case MenuRole::ShowAll:
              break;
            case MenuRole::Quit:
              added = add_item(submenu, "Quit", "<Primary>q", [gwin] { gtk_window_close(gwin); });
              break;
            case MenuRole::Undo: added = add_item(submenu, "Undo", "<Primary>z", editing(WEBKIT_EDITING_COMMAND_UNDO)); break;
            case MenuRole::Redo: added = add_item(submenu, "Redo", "<Primary><Shift>z", editing(WEBKIT_EDITING_COMMAND_REDO)); break;
            case MenuRole::Cut: added = add_item(submenu, "Cut", "<Primary>x", editing(WEBKIT_EDITING_COMMAND_CUT)); break;
            case MenuRole::Copy: added = add_item(submenu, "Copy", "<Primary>c", editing(WEBKIT_EDITING_COMMAND_COPY)); break;
            case MenuRole::Paste: added = add_item(submenu, "Paste", "<Primary>v", editing(WEBKIT_EDITING_COMMAND_PASTE)); break;
            case MenuRole::SelectAll: added = add_item(submenu, "Select All", "<Primary>a", editing(WEBKIT_EDITING_COMMAND_SELECT_ALL)); break;
            case MenuRole::Fullscreen:
              added = add_item(submenu, "Toggle Full Screen", "F11", [gwin] {
                GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(gwin));
                bool full = g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN);
                full ? gtk_window_unfullscreen(gwin) : gtk_window_fullscreen(gwin);
              });
              break;
            case MenuRole::Minimize: added = add_item(submenu, "Minimize", "<Primary>m", [gwin] { gtk_window_iconify(gwin); }); break;
            case MenuRole::Maximize:
              added = add_item(submenu, "Maximize", nullptr, [gwin] {
                gtk_window_is_maximized(gwin) ? gtk_window_unmaximize(gwin) : gtk_window_maximize(gwin);
              });
              break;
            case MenuRole::CloseWindow: added = add_item(submenu, "Close Window", "<Primary>w", [gwin] { gtk_window_close(gwin); }); break;
          }
          break;
      }
      if (added) last_was_separator = false;
    }
    // A trailing separator left by omitted items goes too.
    GList* children = gtk_container_get_children(GTK_CONTAINER(submenu));
    if (GList* last = g_list_last(children); last && GTK_IS_SEPARATOR_MENU_ITEM(last->data)) {
      gtk_widget_destroy(GTK_WIDGET(last->data));
    }
    g_list_free(children);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  g_object_unref(accels);

  {
    // The window's own background is the page colour; the bar keeps the
    // desktop theme's.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "menubar { background-color: @theme_bg_color; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  w.menubar = bar;
  gtk_box_pack_start(GTK_BOX(w.box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  // Keep the page at its configured size: the bar is added on top of it.
  int bar_height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  if (!gtk_window_is_maximized(gwin)) gtk_window_resize(gwin, w.spec.width, w.spec.height + bar_height);
  return std::nullopt;
}

// ---------------------------------------------------------------- start-up

void Shell::ensure_windows() {
  // The automation session may ask for the main view before the loop's ready
  // callback ran; the windows are created once, whichever comes first.
  if (windows_created_) return;
  windows_created_ = true;
  for (const auto& window_spec : spec_.windows) {
    if (!create_window(window_spec, context_)) {
      spec_.fatal("failed to create the window \"" + window_spec.label + "\"");
    }
  }
}

void Shell::on_ready() {
  ensure_windows();
  if (spec_.setup) {
    if (auto failure = spec_.setup(*this)) spec_.fatal(*failure);
  }
}

void Shell::start(int argc, char** argv) {
  g_set_prgname(spec_.identifier.c_str());
  g_set_application_name(spec_.name.c_str());
  if (!gtk_init_check(&argc, &argv)) spec_.fatal("error while running Korvane: cannot open the display");

  context_ = webkit_web_context_get_default();
  register_schemes(context_);
  if (spec_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(
        context_, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
          auto* self = static_cast<Shell*>(data);
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, self->spec_.name.c_str());
          unsigned major = 0;
          unsigned minor = 0;
          unsigned patch = 0;
          std::sscanf(self->spec_.version.c_str(), "%u.%u.%u", &major, &minor, &patch);
          webkit_application_info_set_version(info, static_cast<guint64>(major),
                                              static_cast<guint64>(minor), static_cast<guint64>(patch));
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                             auto* shell = static_cast<Shell*>(d);
                             shell->ensure_windows();
                             auto it = shell->windows_.find("main");
                             return it == shell->windows_.end() ? nullptr : it->second->view;
                           }),
                           self);
        }),
        this);
  }

  post_to_main([this] { on_ready(); });
  gtk_main();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

void run(ApplicationSpec spec, int argc, char** argv) {
  // Lives for the whole process: the loop ends it with _exit.
  auto* shell = new Shell(std::move(spec));
  shell->start(argc, argv);
}

}  // namespace korvane::platform::gtk
