// The application data directory: where the crash log and the media folder live.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvane::shell {

/// Reads one environment variable; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

/// The process environment.
std::optional<std::string> process_env(const char* name);

/// Resolves the directory, first match wins: KORVANE_APP_DIR unchanged;
/// APPDATA/Korvane; HOME/AppData/Roaming/Korvane (relative when HOME is unset).
/// Variables that are not valid UTF-8 count as unset. Never creates anything.
std::filesystem::path app_data_dir(const EnvLookup& env = process_env);

}  // namespace korvane::shell
