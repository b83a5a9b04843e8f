/*
 * Builds the application description that the GTK platform layer runs, and starts it.
 * `application_spec` fills in several things in turn: the identity taken from config, and the
 * exit-after-load switches read from the environment. It then adds the native commands of the
 * engine, services, shell and updates, three private URI schemes, page scripts, a permission
 * guard, a set-up step and the main window. One `updates::Updater` is shared by the updates
 * commands and the set-up step, which stores it in the app for the menu. Its restart callback
 * calls `relaunch_self`. `run` installs the crash hook before anything else, then scans the
 * arguments for `--automation` and hands the spec to `platform::gtk::run`.
 */
#include "shell/startup.hpp"

#include "engine/sidecar.hpp"
#include "services/services.hpp"
#include "shell/assets.hpp"
#include "shell/commands.hpp"
#include "shell/config.hpp"
#include "shell/crash_log.hpp"
#include "shell/drag_region_script.inc"
#include "shell/media.hpp"
#include "shell/menu.hpp"
#include "shell/permissions.hpp"
#include "shell/platform/gtk/gtk_app.hpp"
#include "shell/relaunch.hpp"
#include "updates/release_key.hpp"
#include "updates/updater.hpp"

#include <cstdlib>
#include <cstring>

namespace korvane::shell {

using platform::App;
using platform::CommandThread;
using platform::InvokeResolver;
using platform::Json;
using platform::SchemeResponse;

namespace {

// The status is copied; the headers and body are moved out of the by-value answer, so the caller's
// answer is not touched.
SchemeResponse to_response(SchemeAnswer answer) {
  return {answer.status, std::move(answer.headers), std::move(answer.body)};
}

SchemeResponse serve_app_origin(std::string_view uri) {
  // korvane://localhost/<path>[?query][#fragment]
  std::string_view rest = uri.substr(uri.find("://") + 3);
  auto slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  auto asset = serve_asset(asset_table(), percent_decode(path));
  // An unknown asset answers 404 with no headers and an empty body.
  if (!asset) return {404, {}, {}};
  return {200, {{"Content-Type", asset->content_type}}, std::move(asset->body)};
}

}  // namespace

platform::ApplicationSpec application_spec(bool automation) {
  platform::ApplicationSpec spec;
  spec.identifier = config::kIdentifier;
  spec.name = config::kProductName;
  spec.version = config::kVersion;
  spec.automation = automation;
  // Only the exact value "1" turns this on; "true" or "01" leave it off.
  const char* exit_after_load = std::getenv("KORVANE_EXIT_AFTER_LOAD");
  spec.exit_after_load = exit_after_load && std::strcmp(exit_after_load, "1") == 0;
  // Or once an element matching this selector is in the document.
  if (const char* shown = std::getenv("KORVANE_EXIT_WHEN_SHOWN"); shown && *shown) {
    // Any non-empty selector also forces exit after load. The selector reaches the page as a JSON
    // string literal; the replace handler swaps invalid UTF-8 from the environment for a
    // replacement character instead of throwing.
    spec.exit_after_load = true;
    spec.init_scripts.push_back("window.__KORVANE_EXIT_WHEN_SHOWN__ = " +
                                Json(shown).dump(-1, ' ', false, Json::error_handler_t::replace) + ";");
  }
  spec.fatal = [](std::string_view message) { fatal(message); };

  // Native commands.
  engine::register_commands(spec.commands);
  services::register_commands(spec.commands);
  register_commands(spec.commands);
  // Held by shared pointer because both the registered update commands and the set-up lambda keep
  // it. `relaunch_self` returns only when the new instance failed to start, and its failure text
  // is dropped here.
  auto updater = std::make_shared<updates::Updater>(
      updates::installed_settings(config::kVersion, config::kUpdateEndpoint, updates::release_public_key()),
      [] { relaunch_self(); });
  updates::register_commands(spec.commands, updater);

  // Private schemes: the app origin, the media scheme and the local-file scheme.
  spec.schemes.push_back({std::string(config::kAppScheme), serve_app_origin});
  spec.schemes.push_back({std::string(config::kMediaScheme), [](std::string_view uri) {
                            return to_response(serve_media_request(uri, media_dir()));
                          }});
  spec.schemes.push_back({std::string(config::kLocalFileScheme), [](std::string_view uri) {
                            return to_response(serve_local_file_request(uri, local_file_roots()));
                          }});

  spec.init_scripts.emplace_back(kDragRegionScript);
  // Returns no value when the label may run the operation, otherwise the permission error text
  // that refuses the built-in call.
  spec.builtin_guard = [](std::string_view label, std::string_view op) -> std::optional<std::string> {
    if (is_granted(label, op)) return std::nullopt;
    return permission_error(label, op);
  };
  spec.unknown_command = [](std::string_view name) { return unknown_command_error(name); };

  // Order matters: the sidecar starts first, and the updater is managed before the menu exists so
  // that "Check for Updates…" can find it. A menu failure ends set-up with a prefixed message
  // before the automatic, non-manual update check starts.
  spec.setup = [updater](App& app) -> std::optional<std::string> {
    engine::start_sidecar(app);
    app.manage(updater);  // the menu's "Check for Updates…" finds it here
    if (auto failure = app.set_menu(application_menu())) {
      return "failed to set up the application menu: " + *failure;
    }
    updater->start_check(app, /*manual=*/false);
    return std::nullopt;
  };
  spec.on_menu = on_menu_event;

  platform::WindowSpec main;
  main.label = config::kMainWindowLabel;
  main.title = config::kWindowTitle;
  // The trailing "/" makes the first load ask `serve_app_origin` for path "/".
  main.url = std::string(config::kAppOrigin) + "/";
  main.width = config::kWindowWidth;
  main.height = config::kWindowHeight;
  main.min_width = config::kWindowMinWidth;
  main.min_height = config::kWindowMinHeight;
  main.resizable = true;
  // Four components, red, green, blue and alpha, in that order.
  main.background[0] = config::kBackground.red;
  main.background[1] = config::kBackground.green;
  main.background[2] = config::kBackground.blue;
  main.background[3] = config::kBackground.alpha;
  spec.windows.push_back(std::move(main));
  return spec;
}

void run(int argc, char** argv) {
  install_crash_hook();
  bool automation = false;
  // Starts at 1 to skip the program name; only an exact match counts, so "--automation=1" does not
  // enable automation.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }
  platform::gtk::run(application_spec(automation), argc, argv);
}

}  // namespace korvane::shell
