// Which addresses count as the program's own page in a window.
#pragma once

#include <string_view>

namespace korvane::platform {

/// Whether `uri` lies in the origin of `start_url` (scheme://host[:port]):
/// the origin itself or any path below it. Nothing counts when `start_url`
/// has no origin.
bool is_own_document(std::string_view uri, std::string_view start_url);

}  // namespace korvane::platform
