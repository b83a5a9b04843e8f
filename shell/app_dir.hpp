// The application data directory: where the crash log, the media folder and
// the engine's store live. Shell, crash log and engine resolve it by the same
// rule; only the shell moves the folder of earlier versions (app_dir_move.hpp).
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

/// The variable `name` when it is set, not empty and valid UTF-8; the folder
/// rules treat any other value as unset.
std::optional<std::string> env_value(const EnvLookup& env, const char* name);

/// Korvane's folder in the XDG data folder, without looking at the disk:
/// $XDG_DATA_HOME/Korvane when XDG_DATA_HOME is an absolute path (the XDG
/// base directory rules ignore a relative one), else $HOME/.local/share/Korvane
/// (relative when HOME is unset or empty).
std::filesystem::path xdg_app_data_dir(const EnvLookup& env = process_env);

/// Where earlier versions kept their data on Linux: $HOME/AppData/Roaming/Korvane.
/// Nothing when HOME is unset or empty.
std::optional<std::filesystem::path> legacy_app_data_dir(const EnvLookup& env = process_env);

/// Resolves the directory: KORVANE_APP_DIR unchanged when set and not empty;
/// otherwise xdg_app_data_dir(), except while nothing is there and the folder
/// of an earlier version is: then that one (not moved yet, or it could not be
/// moved). Variables that are not valid UTF-8 count as unset. Never creates
/// anything and never fails.
std::filesystem::path app_data_dir(const EnvLookup& env = process_env);

}  // namespace korvane::shell
