// One call from the page: the {cmd, args} message the bridge script posts.
#pragma once

#include "shell/platform/invoke.hpp"
#include "shell/platform/result.hpp"

#include <string>
#include <string_view>

namespace korvane::platform {

struct PageCall {
  std::string cmd;
  Json args;  ///< always an object
};

/// Reads the message text: a JSON object with a text `cmd` and, when present,
/// an object `args` (absent means {}). Fails with the text the page receives.
Result<PageCall> parse_page_call(std::string_view message_text);

}  // namespace korvane::platform
