#include "shell/platform/gtk/bridge_script.inc"
#include "shell/platform/gtk/reply.hpp"
#include "shell/platform/gtk/shell.hpp"
#include "shell/platform/own_document.hpp"

#include <unistd.h>

#include <cstdio>

namespace korvane::platform::gtk {
namespace {

// How long a closing window waits for the page to put away what it holds.
constexpr guint kCloseWaitMs = 5000;

}  // namespace

gboolean GtkShell::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<GtkShell*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const Window* window = nullptr;
  for (auto& [label, w] : self->windows_) {
    if (w->view == view) window = w.get();
  }
  bool own = window && is_own_document(uri, window->options.url);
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

namespace {

// The top-level window, showing the page's colour before the first paint.
GtkWidget* make_toplevel(const WindowOptions& options, const GdkRGBA& background) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* color = gdk_rgba_to_string(&background);
  std::string rule = std::string("window.korvane-window { background-color: ") + color + "; }";
  g_free(color);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  gtk_style_context_add_class(style, "korvane-window");
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return window;
}

// The page sees each key before the menu's accelerators do: a key the page
// handles (a shortcut it prevents, typing in a field) never also fires a menu
// item. WebKit hands back the keys the page left alone; those go to the
// accelerators only, since propagating them again would send them to the
// page a second time.
void route_keys_to_page_first(GtkWidget* window) {
  g_signal_connect(window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer) -> gboolean {
                     if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) return TRUE;
                     gtk_window_activate_key(GTK_WINDOW(window), event);
                     return TRUE;
                   }),
                   nullptr);
}

// A close (the title bar's button, Quit, Close Window, the page or an
// automation session) first lets the page write what it holds in memory,
// such as post caches written behind, and waits for those writes to be
// answered; a page that does not settle within kCloseWaitMs is not waited for.
void close_after_the_page(Window* w) {
  g_signal_connect(w->window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     if (win->closing) return TRUE;
                     win->closing = true;
                     struct Closing {
                       GtkWidget* window;
                       int waiting = 2;  // the page's answer and the timer
                       bool done = false;
                       void finish() {
                         if (!done) {
                           done = true;
                           gtk_widget_destroy(window);
                         }
                         if (--waiting == 0) delete this;
                       }
                     };
                     auto* closing = new Closing{win->window};
                     webkit_web_view_call_async_javascript_function(
                         win->view,
                         "const ipc = window.__KORVANE_IPC__;"
                         "return ipc && ipc.__closing ? await ipc.__closing() : null;",
                         -1, nullptr, nullptr, nullptr, nullptr,
                         +[](GObject* view, GAsyncResult* result, gpointer data) {
                           JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                               WEBKIT_WEB_VIEW(view), result, nullptr);
                           if (value) g_object_unref(value);
                           static_cast<Closing*>(data)->finish();
                         },
                         closing);
                     g_timeout_add(kCloseWaitMs, +[](gpointer data) -> gboolean {
                       static_cast<Closing*>(data)->finish();
                       return G_SOURCE_REMOVE;
                     }, closing);
                     return TRUE;
                   }),
                   w);
}

}  // namespace

void GtkShell::make_content(Window* w) {
  w->content = webkit_user_content_manager_new();
  auto add_script = [&](const char* source) {
    WebKitUserScript* script = webkit_user_script_new(
        source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
  };
  add_script(kBridgeScript);
  for (const auto& source : options().init_scripts) add_script(source.c_str());

  // The page's calls, answered through the reply of their message.
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "korvane",
                                                                         nullptr);
  struct InvokeContext {
    GtkShell* shell;
    Window* window;
  };
  g_signal_connect_data(
      w->content, "script-message-with-reply-received::korvane",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        auto* ctx = static_cast<InvokeContext*>(data);
        InvokeResolver resolver(make_reply_sink(reply, jsc_value_get_context(value)));
        std::optional<std::string> text;
        if (jsc_value_is_string(value)) {
          gchar* chars = jsc_value_to_string(value);
          text = chars;
          g_free(chars);
        }
        ctx->shell->handle_page_call(ctx->window->options.label, webkit_web_view_get_uri(ctx->window->view),
                                     text, std::move(resolver));
        return TRUE;
      }),
      new InvokeContext{this, w}, [](gpointer data, GClosure*) { delete static_cast<InvokeContext*>(data); },
      GConnectFlags(0));
  if (options().exit_after_load && w->options.label == "main") {
    webkit_user_content_manager_register_script_message_handler(w->content, "korvaneLoaded");
    g_signal_connect(w->content, "script-message-received::korvaneLoaded",
                     G_CALLBACK(+[](WebKitUserContentManager*, gpointer, gpointer) {
                       std::fflush(nullptr);
                       _exit(0);
                     }),
                     nullptr);
  }
}

void GtkShell::make_view(Window* w, WebKitWebContext* context, const GdkRGBA& background) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (!gpu_compositing_) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", w->content, "settings", settings,
                                         "is-controlled-by-automation", options().automation ? TRUE : FALSE,
                                         nullptr));
  g_object_unref(settings);
  webkit_web_view_set_background_color(w->view, &background);
  // The minimum applies to the page; the menu bar adds to it.
  gtk_widget_set_size_request(GTK_WIDGET(w->view), w->options.min_width, w->options.min_height);

  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // The last press, for a window move the page starts from its drag region.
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
  struct LoadContext {
    GtkShell* shell;
    Window* window;
  };
  g_signal_connect_data(
      w->view, "load-changed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* ctx = static_cast<LoadContext*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) ctx->shell->document_committed(ctx->window->options.label);
      }),
      new LoadContext{this, w}, [](gpointer data, GClosure*) { delete static_cast<LoadContext*>(data); },
      GConnectFlags(0));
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
}

Window* GtkShell::create_window(const WindowOptions& options, WebKitWebContext* context) {
  auto window = std::make_unique<Window>();
  window->options = options;
  Window* w = window.get();
  const GdkRGBA background{options.background[0] / 255.0, options.background[1] / 255.0,
                           options.background[2] / 255.0, options.background[3] / 255.0};
  w->window = make_toplevel(options, background);
  make_content(w);
  make_view(w, context, background);
  route_keys_to_page_first(w->window);
  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), w->box);
  close_after_the_page(w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer shell) {
                     // Closing the one window ends the program, and the
                     // engine with it (the options' teardown).
                     static_cast<GtkShell*>(shell)->exit_process();
                   }),
                   this);

  window_added(options);
  windows_[options.label] = std::move(window);
  webkit_web_view_load_uri(w->view, options.url.c_str());
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return w;
}

void GtkShell::start_dragging_impl(std::string_view label) {
  Window* window = find_window(label);
  if (!window || window->press_button == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window->window), static_cast<gint>(window->press_button),
                             static_cast<gint>(window->press_x), static_cast<gint>(window->press_y),
                             window->press_time);
}

void GtkShell::toggle_maximize_impl(std::string_view label) {
  Window* window = find_window(label);
  if (!window) return;
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  if (gtk_window_is_maximized(gtk_window)) gtk_window_unmaximize(gtk_window);
  else gtk_window_maximize(gtk_window);
}

void GtkShell::evaluate_script_impl(std::string_view label, const std::string& script) {
  Window* window = find_window(label);
  if (!window) return;
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace korvane::platform::gtk
