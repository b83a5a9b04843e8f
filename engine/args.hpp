// Decoding of native command arguments, with the invalid-argument texts the
// page receives.
#pragma once

#include "shell/platform/platform.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace korvane::engine {

/// A decoded argument, or the invalid-argument text naming it and its command.
template <class T>
using Arg = std::variant<T, std::string>;

/// The member `key` of `args`, which must be present (any JSON, null included).
Arg<const platform::Json*> required_value(std::string_view command, const platform::Json& args,
                                          std::string_view key);
/// The member `key` of `args`, which must be a JSON text.
Arg<const platform::Json*> required_string(std::string_view command, const platform::Json& args,
                                           std::string_view key);
/// The member `key` of `args` when it is a JSON text; null when absent or null.
Arg<const platform::Json*> optional_string(std::string_view command, const platform::Json& args,
                                           std::string_view key);

}  // namespace korvane::engine
