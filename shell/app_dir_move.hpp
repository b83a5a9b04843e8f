// Moving the data folder of an earlier version (~/AppData/Roaming/Korvane) to
// the XDG data folder, once, at start-up, before anything else uses either.
// The shell is the only process that moves it; the crash log and the engine
// only resolve app_data_dir(), which keeps naming the old folder until the
// new one exists, so every process agrees at every moment.
#pragma once

#include "shell/app_dir.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace korvane::shell {

/// What a start-up did with the folder of an earlier version.
struct AppDirMove {
  enum class Outcome {
    /// Nothing to move: KORVANE_APP_DIR is set, or there is no old folder.
    none,
    /// Renamed on the same file system.
    renamed,
    /// Copied to another file system, verified, then removed.
    copied,
    /// Left where it was and still used there; `reason` says why.
    kept,
    /// Both folders exist; the new one is used and the old one left alone.
    both,
  };
  Outcome outcome = Outcome::none;
  std::filesystem::path from;
  std::filesystem::path to;
  /// Why the folder was kept, or what went wrong after a good move.
  std::string reason;
};

/// Renames one folder; the error of rename(2), or none.
using RenameFolder = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

/// rename(2).
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to);

/// Moves the old folder to xdg_app_data_dir() when KORVANE_APP_DIR is unset,
/// the old folder exists and nothing is at the new place yet: a rename, or,
/// across file systems, a copy into a hidden folder beside the new place that
/// is compared with the old one, renamed into place and only then followed by
/// removing the old folder. Any failure before that leaves the old folder as
/// it was (and nothing at the new place), so it is used where it is.
AppDirMove move_legacy_app_data_dir(const EnvLookup& env = process_env,
                                    const RenameFolder& rename = rename_folder);

/// The line for the shell's log, or "" when there is nothing to say.
std::string app_dir_move_text(const AppDirMove& move);

}  // namespace korvane::shell
