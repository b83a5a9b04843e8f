/*
 * Reads the arguments into a CommandLine and builds the two texts printed instead of starting the
 * window. Flags are only recorded during the scan and the action is chosen afterwards, so help
 * beats version whatever their order; unknown arguments are skipped, not rejected.
 */
#include "app/command_line.hpp"

#include "app/config.hpp"

#include <cstring>

namespace korvane::app {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Nothing after -- is read, so a --help placed there does not count.
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) help = true;
    else if (std::strcmp(arg, "--version") == 0) version = true;
    else if (std::strcmp(arg, "--automation") == 0) line.automation = true;
  }
  // Example: korvane --version -h gives help, because help is checked first.
  if (help) line.action = CommandLine::Action::help;
  else if (version) line.action = CommandLine::Action::version;
  return line;
}

std::string help_text() {
  std::string text;
  text += "Usage: korvane [OPTION]...\n";
  // The description has no period of its own; the next chunk starts with one.
  text += config::kPackageDescription;
  text +=
      ".\n"
      "Sign in with your Telegram account, add public channels and see their\n"
      "figures, charts, posts and content map in one window.\n"
      "\n"
      "Options:\n"
      "  -h, --help        print this help and exit\n"
      "      --version     print the version and exit\n"
      "      --automation  let a WebDriver session drive the window (tests)\n"
      "\n"
      "GTK's own options, such as --display=DISPLAY, are accepted too.\n"
      "Korvane needs a graphical session: DISPLAY or WAYLAND_DISPLAY must name one.\n"
      "\n"
      "Environment:\n"
      "  KORVANE_APP_DIR         folder of the data, media cache and crash log\n"
      "                          (default $XDG_DATA_HOME/Korvane, else ~/.local/share/Korvane)\n"
      "  KORVANE_ENGINE_BACKEND  sim: a simulated Telegram, for demos and offline use\n"
      "\n"
      "See korvane(1) for more.\n";
  return text;
}

std::string version_text() {
  std::string text(config::kProductName);
  text += ' ';
  text += config::kVersion;
  text += '\n';
  return text;
}

}  // namespace korvane::app
