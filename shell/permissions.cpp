#include "shell/permissions.hpp"

#include "shell/config.hpp"

namespace korvane::shell {
namespace {
constexpr std::string_view kMainGrants[] = {
    "plugin:event|listen",          "plugin:event|unlisten",
    "plugin:event|emit",            "plugin:event|emit_to",
    "plugin:window|start_dragging", "plugin:window|toggle_maximize",
};
}  // namespace

bool is_builtin_operation(std::string_view name) { return name.starts_with("plugin:"); }

bool is_granted(std::string_view window_label, std::string_view operation) {
  if (window_label != config::kMainWindowLabel) return false;
  for (auto granted : kMainGrants) {
    if (granted == operation) return true;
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
