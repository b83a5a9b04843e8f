/*
 * Resolves the application data directory from environment variables read through an injectable
 * lookup. Every rule reads through env_value, which drops empty and non-UTF-8 values. app_data_dir
 * prefers the override, then the XDG folder when anything is there, then an existing legacy
 * folder, and falls back to the XDG path.
 */
#include "shell/app_dir.hpp"

#include "shell/platform/utf8.hpp"

#include <cstdlib>

namespace korvane::shell {
namespace fs = std::filesystem;

std::optional<std::string> process_env(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> env_value(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (value && !value->empty() && platform::is_valid_utf8(*value)) return value;
  return std::nullopt;
}

fs::path xdg_app_data_dir(const EnvLookup& env) {
  if (auto data = env_value(env, "XDG_DATA_HOME"); data && data->front() == '/') return fs::path(*data) / "Korvane";
  return fs::path(env_value(env, "HOME").value_or("")) / ".local" / "share" / "Korvane";
}

std::optional<fs::path> legacy_app_data_dir(const EnvLookup& env) {
  auto home = env_value(env, "HOME");
  if (!home) return std::nullopt;
  return fs::path(*home) / "AppData" / "Roaming" / "Korvane";
}

fs::path app_data_dir(const EnvLookup& env) {
  if (auto dir = env_value(env, "KORVANE_APP_DIR")) return fs::path(*dir);
  fs::path dir = xdg_app_data_dir(env);
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link at the new place counts as
  // present. An error here counts as absent.
  if (fs::exists(fs::symlink_status(dir, ec))) return dir;
  if (auto legacy = legacy_app_data_dir(env); legacy && fs::is_directory(*legacy, ec)) return *legacy;
  return dir;
}

}  // namespace korvane::shell
