// The open service's guard: only mail, phone and web addresses reach the
// desktop's default handler.
#pragma once

#include <string_view>

namespace korvane::platform {

/// Whether `url` matches ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ where \w is
/// an ASCII letter, digit or underscore and "." is any character but a line feed.
bool matches_open_pattern(std::string_view url);

}  // namespace korvane::platform
