// The reference for the shell benchmarks: a bare GTK 3 + WebKitGTK window
// loading a document from disk.
//   shell_bare_window <file.html>                 exits once the page's
//       DOMContentLoaded reached it (start-up)
//   shell_bare_window --automation <file.html>    stays open for a WebDriver
//       session (WebKitWebDriver starts it), with a script message handler
//       `korvane` that answers every message at once with a text (invoke
//       round trip, memory)
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// Filled in once the view is built, and handed back to every automation session that asks for a
// web view, so WebDriver drives this window instead of opening another.
WebKitWebView* main_view = nullptr;

// Answers each `korvane` message with the same fixed text, built in the JavaScript context of the
// incoming value; returning TRUE tells WebKit the reply is handled here.
gboolean reply_at_once(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "/bare/.local/share/Korvane/media");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  // Worked cases: "--automation f.html" gives argc 3 and picks argv[2]; "f.html" gives argc 2 and
  // picks argv[1]; "--automation" alone needs argc 3, so the file is null and the usage line exits
  // with 2.
  const bool automation = argc >= 2 && std::strcmp(argv[1], "--automation") == 0;
  const char* file = argc >= 2 + (automation ? 1 : 0) ? argv[1 + (automation ? 1 : 0)] : nullptr;
  if (!file) {
    std::fprintf(stderr, "usage: %s [--automation] <file.html>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  // Closing the window ends the process at once with _exit, skipping exit handlers and the code
  // after gtk_main.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { _exit(0); }), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (automation) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvane", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvane", G_CALLBACK(reply_at_once), nullptr);
  } else {
    webkit_user_content_manager_register_script_message_handler(content, "loaded");
    // The first message from the page ends the process with status 0, so the process lives exactly
    // until DOMContentLoaded reaches the shell.
    g_signal_connect(content, "script-message-received::loaded",
                     G_CALLBACK(+[](WebKitUserContentManager*, gpointer, gpointer) { _exit(0); }), nullptr);
    // Injected at document start into the top frame only, so the listener exists before
    // DOMContentLoaded can fire.
    WebKitUserScript* script = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded', () => "
        "window.webkit.messageHandlers.loaded.postMessage('DOMContentLoaded'));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Every automation session gets a create-web-view handler that returns the existing view;
    // main_view is set before gtk_main starts dispatching, so the handler sees it.
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return main_view; }),
                                        nullptr);
                     }),
                     nullptr);
  }

  WebKitSettings* settings = webkit_settings_new();
  // The document's module script is a sibling file.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  // is-controlled-by-automation follows the same flag that allowed automation on the context.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  main_view = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(window), view);

  // A relative argument is resolved against the current folder first, since g_filename_to_uri
  // needs an absolute path.
  gchar* path = g_canonicalize_filename(file, nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  g_free(path);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
