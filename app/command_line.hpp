// What the command line asks of the program: start the window (optionally for
// WebDriver automation), or only print the usage or the version and exit.
#pragma once

#include <string>
#include <string_view>

namespace korvane::app {

/// The program's answer to its arguments.
struct CommandLine {
  enum class Action { run, help, version };
  Action action = Action::run;
  /// `--automation`: WebKit automation is allowed and WebDriver gets the main view.
  bool automation = false;
};

/// Reads the arguments after the program name. `--help`/`-h` and `--version`
/// win over everything else; arguments it does not know are left to the toolkit
/// (GTK's own `--display`, `--class`, …).
CommandLine parse_command_line(int argc, const char* const* argv);

/// The usage text printed by `--help`, ending in a newline.
std::string help_text();

/// "Korvane <version>\n", printed by `--version`.
std::string version_text();

}  // namespace korvane::app
