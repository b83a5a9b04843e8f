/*
 * Builds and runs the application. run deals with --help and --version, moves old data, then hands
 * the options from application_options to the GTK runner. application_options fills the command
 * table from each module and adds the three private schemes, the page scripts, the permission
 * guard and the window. Set-up then starts alert watching, the engine, the managed updater, the
 * menu and an automatic update check, in that order; teardown ends the engine. One updater is
 * shared by its commands and the set-up step.
 */
#include "app/startup.hpp"

#include "app/alerts.hpp"
#include "app/command_line.hpp"
#include "app/config.hpp"
#include "app/menu.hpp"
#include "app/relaunch_command.hpp"
#include "engine/sidecar.hpp"
#include "services/services.hpp"
#include "shell/app_dir_move.hpp"
#include "shell/assets.hpp"
#include "shell/commands.hpp"
#include "shell/crash_log.hpp"
#include "shell/drag_region_script.inc"
#include "shell/media.hpp"
#include "shell/permissions.hpp"
#include "shell/platform/gtk/gtk_app.hpp"
#include "shell/relaunch.hpp"
#include "updates/release_key.hpp"
#include "updates/updater.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane::app {

using platform::App;
using platform::SchemeResponse;

namespace {

SchemeResponse serve_app_origin(const platform::SchemeRequest& request) {
  // korvane://localhost/<path>[?query][#fragment]
  std::string_view uri = request.uri;
  std::string_view rest = uri.substr(uri.find("://") + 3);
  auto slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  auto asset = shell::serve_asset(shell::asset_table(), shell::percent_decode(path));
  // An unknown path gets 404 with no headers and no body.
  if (!asset) return {404, {}, {}};
  return {200, {{"Content-Type", asset->content_type}}, std::move(asset->body)};
}

}  // namespace

platform::ApplicationOptions application_options(bool automation) {
  platform::ApplicationOptions options;
  options.identifier = config::kIdentifier;
  options.name = config::kProductName;
  options.version = config::kVersion;
  options.automation = automation;
  const char* exit_after_load = std::getenv("KORVANE_EXIT_AFTER_LOAD");
  // Only the exact value 1 turns this on; any other value is ignored.
  options.exit_after_load = exit_after_load && std::strcmp(exit_after_load, "1") == 0;
  // Or once an element matching this selector is in the document.
  if (const char* shown = std::getenv("KORVANE_EXIT_WHEN_SHOWN"); shown && *shown) {
    options.exit_after_load = true;
    // The selector is written in as a JSON string literal, so quotes in it cannot break the
    // script; invalid UTF-8 is replaced, not thrown on.
    options.init_scripts.push_back("window.__KORVANE_EXIT_WHEN_SHOWN__ = " +
                                   platform::Json(shown).dump(-1, ' ', false, platform::Json::error_handler_t::replace) +
                                   ";");
  }
  options.fatal = [](std::string_view message) { shell::fatal(message); };

  // Native commands.
  engine::register_commands(options.commands);
  services::register_commands(options.commands);
  shell::register_commands(options.commands);
  register_relaunch_command(options.commands);
  // One updater serves its page commands and the menu; its restart callback relaunches this
  // program.
  auto updater = std::make_shared<updates::Updater>(
      updates::installed_settings(config::kVersion, config::kUpdateEndpoint, updates::release_public_key()),
      [] { shell::relaunch_self(); });
  updates::register_commands(options.commands, updater);

  // Private schemes: the app origin, the media scheme and the local-file scheme.
  options.schemes.push_back({std::string(config::kAppScheme), serve_app_origin});
  // The request's range is passed on, so a ranged request can be answered in part.
  options.schemes.push_back({std::string(config::kMediaScheme), [](const platform::SchemeRequest& request) {
                               return shell::serve_media_request(request.uri, shell::media_dir(), request.range);
                             }});
  // The roots are worked out from the patterns on every request, not once at start.
  options.schemes.push_back({std::string(config::kLocalFileScheme), [](const platform::SchemeRequest& request) {
                               return shell::serve_local_file_request(
                                   request.uri, shell::local_file_roots(config::kLocalFilePatterns), request.range);
                             }});

  options.init_scripts.emplace_back(kDragRegionScript);
  // A built-in plugin operation is allowed only when kGrants lists that window label with that
  // operation; anything else fails with a permission error.
  options.builtin_guard = [](std::string_view label, std::string_view op) -> platform::Result<void> {
    if (shell::is_granted(config::kGrants, label, op)) return {};
    return platform::Result<void>::failure(shell::permission_error(label, op));
  };
  options.unknown_command = [](std::string_view name) { return shell::unknown_command_error(name); };

  options.setup = [updater](App& app) -> platform::Result<void> {
    watch_alerts(app);  // before the engine starts, so no alert goes by unseen
    engine::start_sidecar(app);
    app.manage(updater);  // the menu's "Check for Updates…" finds it here
    // A menu failure ends set-up with that message, so the automatic update check below never
    // starts.
    if (auto menu = app.set_menu(application_menu()); !menu.ok()) {
      return platform::Result<void>::failure("failed to set up the application menu: " + menu.error());
    }
    // manual=false: the start-up check, run once the menu exists.
    updater->start_check(app, /*manual=*/false);
    return {};
  };
  options.on_menu = on_menu_event;
  options.on_notification = open_alert;
  // The engine removes its agent discovery file and closes its database when
  // its input closes; the window is gone by now, so the wait is not seen.
  options.teardown = [](App& app) { engine::end_engine(app); };

  platform::WindowOptions main;
  main.label = config::kMainWindowLabel;
  main.title = config::kWindowTitle;
  // The trailing slash asks the app scheme for /, which serve_app_origin resolves.
  main.url = std::string(config::kAppOrigin) + "/";
  main.width = config::kWindowWidth;
  main.height = config::kWindowHeight;
  main.min_width = config::kWindowMinWidth;
  main.min_height = config::kWindowMinHeight;
  main.resizable = true;
  main.background[0] = config::kBackground.red;
  main.background[1] = config::kBackground.green;
  main.background[2] = config::kBackground.blue;
  main.background[3] = config::kBackground.alpha;
  options.windows.push_back(std::move(main));
  return options;
}

void run(int argc, char** argv) {
  shell::install_crash_hook();
  const CommandLine line = parse_command_line(argc, argv);
  // Help and version print their text and exit without building the app; the exit status is 1 only
  // when flushing stdout fails.
  if (line.action != CommandLine::Action::run) {
    const std::string text = line.action == CommandLine::Action::help ? help_text() : version_text();
    std::fputs(text.c_str(), stdout);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
  }
  // Before the engine or the page touch it: the data folder of an earlier
  // version moves to where Linux keeps application data, once.
  if (auto moved = shell::app_dir_move_text(shell::move_legacy_app_data_dir()); !moved.empty()) {
    // A non-empty text reports what the move did; it goes to stderr.
    std::fprintf(stderr, "[shell] %s\n", moved.c_str());
  }
  // The toolkit gets the full argv, so it reads its own options such as --display there.
  platform::gtk::run(application_options(line.automation), argc, argv);
}

}  // namespace korvane::app
