// Reading native command arguments, with the invalid-argument texts the page
// receives.
#pragma once

#include "shell/platform/invoke.hpp"
#include "shell/platform/result.hpp"

#include <string_view>

namespace korvane::platform {

/// The member `key` of `args`, which must be present (any JSON, null included).
Result<const Json*> required_value(std::string_view command, const Json& args, std::string_view key);
/// The member `key` of `args`, which must be a JSON text.
Result<const Json*> required_string(std::string_view command, const Json& args, std::string_view key);
/// The member `key` of `args` when it is a JSON text; null when absent or null.
Result<const Json*> optional_string(std::string_view command, const Json& args, std::string_view key);
/// The member `key` of `args`, which must be a whole number.
Result<const Json*> required_integer(std::string_view command, const Json& args, std::string_view key);

}  // namespace korvane::platform
