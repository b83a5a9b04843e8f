/*
 * Runs one update check from the manifest to the installed tree and wires it to the shell's
 * commands. check validates the key, endpoint and running version, then fetches the manifest and
 * compares versions. It then downloads into a TempFile, verifies the minisign signature and
 * installs. Each stage emits updater:* events, and a manual check also shows message boxes through
 * ask, which blocks the calling thread. start_check moves check onto a spawned task, and
 * register_commands exposes it.
 */
#include "updates/updater.hpp"

#include "shell/platform/executable.hpp"
#include "shell/platform/write_all.hpp"
#include "updates/https_client.hpp"
#include "updates/install.hpp"
#include "updates/manifest.hpp"
#include "updates/minisign.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>

#include <unistd.h>

namespace korvane::updates {

namespace fs = std::filesystem;
using platform::App;
using platform::Json;

namespace {

// Shows an information box titled "Korvane" and waits for the pressed button.
int ask(App& app, std::string message, std::vector<std::string> buttons = {}) {
  platform::MessageBoxOptions box;
  box.title = "Korvane";
  box.kind = platform::MessageKind::Info;
  box.message = std::move(message);
  box.buttons = std::move(buttons);
  // Shared so the promise lives as long as the callbacks hold it; the flag lets only the first
  // answer set the value, since a second set_value would throw.
  auto answer = std::make_shared<std::promise<int>>();
  auto answered = std::make_shared<std::atomic_flag>();
  auto pressed = answer->get_future();
  // The box is shown through run_on_main while the calling thread blocks on the future below; app
  // is captured by reference and must outlive the answer.
  app.run_on_main([&app, box = std::move(box), answer, answered] {
    app.dialogs().message_box(box, [answer, answered](int button) {
      if (!answered->test_and_set()) answer->set_value(button);
    });
  });
  return pressed.get();
}

// A temporary file for the download, removed with this object.
class TempFile {
public:
  TempFile() {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    // Falls back to /tmp when no temporary folder can be found.
    if (ec) folder = "/tmp";
    std::string pattern = (folder / "korvane-update-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      error_ = "cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno);
      return;
    }
    ::close(fd);
    path_ = pattern;
  }
  ~TempFile() {
    // Removes the file only when mkstemp created one; after a failure path_ is empty.
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  const std::string& error() const { return error_; }

private:
  fs::path path_;
  std::string error_;
};

}  // namespace

UpdaterSettings installed_settings(std::string_view version, std::string_view endpoint,
                                   std::string_view public_key) {
  UpdaterSettings settings;
  settings.current_version = std::string(version);
  settings.endpoint = std::string(endpoint);
  settings.public_key = std::string(public_key);
  // Each variable takes effect only when it is set and non-empty.
  if (const char* seam = std::getenv("KORVANE_UPDATE_ENDPOINT"); seam && *seam) settings.endpoint = seam;
  if (const char* ca = std::getenv("KORVANE_UPDATE_CA_FILE"); ca && *ca) settings.extra_ca_file = ca;
  // install_dir stays empty when the executable's path cannot be found.
  if (const auto& exe = platform::executable_path(); exe.ok()) settings.install_dir = exe.value().parent_path();
  return settings;
}

Updater::Updater(UpdaterSettings settings, std::function<void()> restart,
                 std::function<void(std::string_view)> log)
    : settings_(std::move(settings)), restart_(std::move(restart)), log_(std::move(log)) {
  if (!log_) log_ = [](std::string_view text) { platform::write_stderr_line("[updater] " + std::string(text)); };
}

void Updater::log(const std::string& text) const { log_(text); }

std::string Updater::manual_download_url(std::string_view version) const {
  // The update host is the manifest's folder on it.
  std::string_view base = settings_.endpoint;
  base = base.substr(0, base.rfind('/') + 1);
  // Read now: an update swaps the tree, and with it the marker.
  auto installed = read_tree_marker(settings_.install_dir);
  // An unreadable marker also falls through to the Debian package address.
  if (installed.ok() && installed.value().form == "archive") {
    return std::string(base) + "Korvane-" + std::string(version) + "-" + settings_.target + ".tar.gz";
  }
  return std::string(base) + "korvane_" + std::string(version) + "_amd64.deb";
}

void Updater::check(App& app, bool manual) const {
  const std::string& current = settings_.current_version;
  log("check start (current " + current + ", manual " + (manual ? "true" : "false") + ")");
  app.emit("updater:checking", Json::object());

  // Set-up: the key and the endpoint must be usable before anything is fetched.
  auto key = parse_public_key(settings_.public_key);
  auto current_semver = parse_semver(current);
  std::string setup_error;
  // The checks run in order, so only the first problem is reported.
  if (!key.ok()) {
    setup_error = key.error();
  } else if (!settings_.endpoint.starts_with("https://")) {
    setup_error = "the update endpoint must be an https:// address: " + settings_.endpoint;
  } else if (!current_semver) {
    setup_error = "the running version is not a semantic version: " + current;
  }
  if (!setup_error.empty()) {
    log("updater init error: " + setup_error);
    app.emit("updater:error", Json{{"message", setup_error}});
    if (manual) ask(app, "Couldn't start the updater:\n" + setup_error);
    return;
  }

  HttpsClient client({settings_.extra_ca_file, settings_.min_rate, settings_.rate_window});
  auto check_failed = [&](const std::string& error) {
    log("check error: " + error);
    app.emit("updater:error", Json{{"message", error}});
    if (manual) ask(app, "Couldn't check for updates:\n" + error);
  };
  auto manifest_text = client.fetch_text(settings_.endpoint);
  if (!manifest_text.ok()) return check_failed(manifest_text.error());
  auto update = parse_manifest(manifest_text.value(), settings_.target);
  if (!update.ok()) return check_failed(update.error());
  const UpdateDescriptor& offer = update.value();
  // An equal version counts as up to date; only a strictly newer offer goes on to the download.
  if (offer.semver <= *current_semver) {
    log("up to date");
    app.emit("updater:none", Json::object());
    if (manual) ask(app, "You're on the latest version (" + current + ").");
    return;
  }
  log("update available: " + offer.version);
  app.emit("updater:available", Json{{"version", offer.version}});

  // Download, verify, install.
  auto install = [&]() -> platform::Result<void> {
    // The signature is parsed before downloading, so a malformed one costs no transfer.
    auto signature = parse_signature(offer.signature);
    if (!signature.ok()) return platform::Result<void>::failure(signature.error());
    TempFile download;
    if (!download.error().empty()) return platform::Result<void>::failure(download.error());
    // The manifest's size caps the download; without a size, a default limit applies.
    auto failed = client.download(offer.url, download.path(),
                                  [&app](std::size_t chunk, std::optional<std::uint64_t> total) {
                                    app.emit("updater:progress",
                                             Json{{"downloaded", chunk},
                                                  {"total", total ? Json(*total) : Json(nullptr)}});
                                  },
                                  offer.size.value_or(kDefaultMaxDownload));
    if (!failed.ok()) return failed;
    // Nothing reaches install_archive unless the signature verifies; the temporary file is removed
    // when the lambda returns, after the install has finished.
    if (auto verified = verify_file(download.path(), signature.value(), key.value()); !verified.ok()) {
      return platform::Result<void>::failure(verified.error());
    }
    return install_archive(download.path(), settings_.install_dir, offer.semver);
  };
  if (auto installed = install(); !installed.ok()) {
    const std::string& error = installed.error();
    log("install error: " + error);
    app.emit("updater:error", Json{{"message", error}});
    if (manual) {
      int button = ask(app,
                       "Korvane " + offer.version + " is available, but the in-place update failed:\n" +
                           error + "\n\nOpen the download page to install it manually?",
                       {"Download", "Cancel"});
      // Button 0 is the first one listed, "Download"; Cancel or any other answer does nothing
      // more.
      if (button == 0) app.open_url(manual_download_url(offer.version));
    }
    return;
  }
  log("installed " + offer.version);
  app.emit("updater:downloaded", Json{{"version", offer.version}});
  if (manual) {
    int button = ask(app, "Korvane " + offer.version + " installed. Restart now?", {"Restart", "Later"});
    // Only manual checks offer a restart; an automatic check leaves it to the updater_install
    // command.
    if (button == 0) restart();
  }
}

void Updater::start_check(App& app, bool manual) const {
  // shared_from_this keeps the Updater alive while the task runs, so the Updater must be owned by
  // a shared_ptr; app is captured by reference and must outlive the task.
  app.spawn([self = shared_from_this(), &app, manual] { self->check(app, manual); });
}

void register_commands(platform::CommandTable& table, std::shared_ptr<const Updater> updater) {
  using platform::CommandThread;
  using platform::InvokeResolver;
  table.add("updater_check", CommandThread::Immediate,
            [updater](App& app, const Json&, InvokeResolver reply) {
              // Resolves at once; the outcome arrives later as updater:* events.
              reply.resolve(nullptr);
              updater->start_check(app, true);
            });
  table.add("updater_install", CommandThread::Immediate,
            [updater](App&, const Json&, InvokeResolver) { updater->restart(); });
  table.add("updater_current_version", CommandThread::Immediate,
            [updater](App&, const Json&, InvokeResolver reply) {
              reply.resolve(updater->settings().current_version);
            });
}

}  // namespace korvane::updates
