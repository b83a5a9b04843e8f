#include "shell/platform/gtk/file_stream.hpp"
#include "shell/platform/gtk/main_loop.hpp"
#include "shell/platform/gtk/shell.hpp"

#include <memory>

namespace korvane::platform::gtk {
namespace {

/// Answers `request` on the main thread: the body as it is, or a stream over
/// the file part that the web view pulls from as it consumes it.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse answer) {
  GInputStream* stream;
  gint64 length;
  if (answer.file) {
    length = static_cast<gint64>(answer.file->length);
    stream = file_slice_stream_new(std::move(*answer.file));
  } else {
    // The bytes move into the stream; no copy is made.
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); },
                                               body);
    length = static_cast<gint64>(g_bytes_get_size(bytes));
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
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
}

struct SchemeContext {
  GtkShell* shell;
  SchemeHandler handler;
};

}  // namespace

void GtkShell::register_schemes(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& scheme : options().schemes) {
    webkit_web_context_register_uri_scheme(
        context, scheme.name.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          // The handler may wait on the disk: it runs on the task pool, and
          // only the answer comes back to the main thread, so page calls and
          // other requests go on meanwhile.
          auto* ctx = static_cast<SchemeContext*>(data);
          SchemeRequest call{webkit_uri_scheme_request_get_uri(request),
                             compat::request_header(request, "Range")};
          g_object_ref(request);
          ctx->shell->spawn([ctx, request, call = std::move(call)] {
            auto answer = std::make_shared<SchemeResponse>(ctx->handler(call));
            post_to_main([request, answer] {
              finish_scheme_request(request, std::move(*answer));
              g_object_unref(request);
            });
          });
        },
        new SchemeContext{this, scheme.handler},
        [](gpointer data) { delete static_cast<SchemeContext*>(data); });
    // Secure, so the app origin is a secure context and media load into it
    // without mixed-content blocking; CORS-enabled, so module scripts and
    // fetches work across the private schemes.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
  }
}

}  // namespace korvane::platform::gtk
