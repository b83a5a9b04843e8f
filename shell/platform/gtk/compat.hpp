// The GTK and WebKitGTK headers, the oldest versions this backend works with,
// and every version-dependent piece of it.
#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#if !GTK_CHECK_VERSION(3, 24, 0)
#error "the GTK backend needs GTK 3.24 or newer"
#endif

// Script messages answered through a reply (2.40) carry every page call;
// webkit_web_view_evaluate_javascript (2.40) delivers events.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the GTK backend needs WebKitGTK 2.40 or newer"
#endif

namespace korvane::platform::gtk::compat {

/// The value of one request header of a private-scheme request, or "".
inline std::string request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

}  // namespace korvane::platform::gtk::compat
