// UTF-8 checks and repair for text that crosses into JSON or the page.
#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

/// Whether the bytes are well-formed UTF-8. Allocates nothing (safe in a
/// signal handler).
bool is_valid_utf8(std::string_view bytes);

/// Decodes UTF-8, replacing each maximal invalid prefix of a sequence by one
/// U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace korvane::platform
