// What the page in a window may call beyond the program's own commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::shell {

/// Built-in operations are named "plugin:<group>|<operation>".
bool is_builtin_operation(std::string_view name);

/// Whether the built-in operation is granted to the window with this label.
/// The grants are fixed at build time: events, window dragging and the
/// maximize toggle, for the window "main" only.
bool is_granted(std::string_view window_label, std::string_view operation);

/// The refusal text for an operation that is not granted.
std::string permission_error(std::string_view window_label, std::string_view operation);

/// The refusal text for a name that is neither a command nor a built-in operation.
std::string unknown_command_error(std::string_view name);

}  // namespace korvane::shell
