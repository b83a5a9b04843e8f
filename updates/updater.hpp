// The update check: manifest, version order, download with progress,
// signature, install; reported as updater:* events, "[updater] " log lines
// and, for manual checks, message boxes. Plus the three updater commands.
#pragma once

#include "shell/platform/platform.hpp"
#include "updates/https_client.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::updates {

struct UpdaterSettings {
  /// The running version, "major.minor.patch".
  std::string current_version;
  /// The manifest's address; only https:// is accepted.
  std::string endpoint;
  /// The release key: Base64 of a minisign public-key file (one line of 152 characters).
  std::string public_key;
  /// An extra certificate authority trusted besides the system's.
  std::optional<std::filesystem::path> extra_ca_file;
  /// The installation tree an update replaces (the running executable's folder).
  std::filesystem::path install_dir;
  /// The manifest's platform key.
  std::string target = "linux-x86_64";
  /// The slowest transfer kept: bytes per second averaged over the window.
  long min_rate = kMinRate;
  std::chrono::seconds rate_window = kRateWindow;
};

/// The settings of the running program: the compiled-in endpoint and key, the
/// executable's folder as the tree to replace. Two variables exist for tests:
/// KORVANE_UPDATE_ENDPOINT replaces the endpoint, KORVANE_UPDATE_CA_FILE adds
/// a certificate authority.
UpdaterSettings installed_settings(std::string_view version, std::string_view endpoint,
                                   std::string_view public_key);

class Updater : public std::enable_shared_from_this<Updater> {
public:
  /// `restart` starts the same executable with the same arguments and ends
  /// this process; `log` receives each log line's text (default: standard
  /// error with the "[updater] " prefix).
  Updater(UpdaterSettings settings, std::function<void()> restart,
          std::function<void(std::string_view)> log = {});

  /// Runs one check to its end on the calling thread. Not on the main thread:
  /// a manual check waits there for the user's answer to its dialogs.
  void check(platform::App& app, bool manual) const;
  /// Starts one check as a task on the shell's task pool and returns.
  void start_check(platform::App& app, bool manual) const;
  /// Restarts the program (updater_install, the "Restart" button).
  void restart() const { restart_(); }

  const UpdaterSettings& settings() const { return settings_; }
  /// Where a person downloads version `version` by hand, beside the manifest
  /// on the update host, in the form the running installation came from: the
  /// user-local archive for an "archive" tree, else the Debian package.
  std::string manual_download_url(std::string_view version) const;

private:
  void log(const std::string& text) const;

  UpdaterSettings settings_;
  std::function<void()> restart_;
  std::function<void(std::string_view)> log_;
};

/// Registers updater_check, updater_install and updater_current_version.
void register_commands(platform::CommandTable& table, std::shared_ptr<const Updater> updater);

}  // namespace korvane::updates
