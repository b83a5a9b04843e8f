#include "shell/app_dir.hpp"

#include "shell/platform/utf8.hpp"

#include <cstdlib>

namespace korvane::shell {

std::optional<std::string> process_env(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

std::filesystem::path app_data_dir(const EnvLookup& env) {
  auto unicode = [&](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    if (value && platform::is_valid_utf8(*value)) return value;
    return std::nullopt;
  };
  if (auto dir = unicode("KORVANE_APP_DIR")) return std::filesystem::path(*dir);
  if (auto appdata = unicode("APPDATA")) return std::filesystem::path(*appdata) / "Korvane";
  std::string home = unicode("HOME").value_or("");
  return std::filesystem::path(home) / "AppData" / "Roaming" / "Korvane";
}

}  // namespace korvane::shell
