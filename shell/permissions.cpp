/*
 * Decides which built-in operations a window's page may call and words the refusals. is_granted
 * scans every grant for the window's label, so several grants for one label combine, and a label
 * with no grant gets nothing.
 */
#include "shell/permissions.hpp"

namespace korvane::shell {

// A prefix test only, so the bare name "plugin:" also counts as built-in.
bool is_builtin_operation(std::string_view name) { return name.starts_with("plugin:"); }

bool is_granted(std::span<const WindowGrant> grants, std::string_view window_label,
                std::string_view operation) {
  for (const auto& grant : grants) {
    if (grant.window != window_label) continue;
    for (auto granted : grant.operations) {
      if (granted == operation) return true;
    }
  }
  return false;
}

std::string permission_error(std::string_view window_label, std::string_view operation) {
  return std::string(operation) + " not allowed on window \"" + std::string(window_label) + "\"";
}

std::string unknown_command_error(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace korvane::shell
