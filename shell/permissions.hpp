// What the page in a window may call beyond the program's own commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::shell {

/// The built-in operations granted to the window with one label.
struct WindowGrant {
  std::string_view window;
  std::span<const std::string_view> operations;
};

/// Built-in operations are named "plugin:<group>|<operation>".
bool is_builtin_operation(std::string_view name);

/// Whether `grants` give the built-in operation to the window with this label.
/// Names match whole and exactly.
bool is_granted(std::span<const WindowGrant> grants, std::string_view window_label,
                std::string_view operation);

/// The refusal text for an operation that is not granted.
std::string permission_error(std::string_view window_label, std::string_view operation);

/// The refusal text for a name that is neither a command nor a built-in operation.
std::string unknown_command_error(std::string_view name);

}  // namespace korvane::shell
