/*
 * Tests a URI against the start URL's origin by prefix.
 */
#include "shell/platform/own_document.hpp"

namespace korvane::platform {

bool is_own_document(std::string_view uri, std::string_view start_url) {
  auto scheme_end = start_url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return false;
  auto origin_end = start_url.find('/', scheme_end + 3);
  std::string_view origin = start_url.substr(0, origin_end);
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/';
}

}  // namespace korvane::platform
