/*
 * Checks that `parse_command_line` picks the right action and automation flag, and that the
 * version and help texts have the expected shape. It also runs the built program through a shell
 * with both display variables removed. There, `--help` and `--version` must still answer and exit
 * 0, while a plain start must fail with one line on standard error and exit 1. No `panic.log` may
 * appear in the app folder in either case.
 */
#include "app/command_line.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::app {
namespace {

using Action = CommandLine::Action;

// Prepends a program name as argv[0], so each case lists only its options.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "korvane");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ChoosesWhatTheArgumentsAsk) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    bool automation;
  };
  // Help beats version in either order, but automation is kept beside version. Everything after
  // "--" is an operand, and options match whole words only, so "--helpme" is an ordinary run.
  const Case cases[] = {
      {{}, Action::run, false},
      {{"--automation"}, Action::run, true},
      {{"--display=:3", "--automation"}, Action::run, true},
      {{"--help"}, Action::help, false},
      {{"-h"}, Action::help, false},
      {{"--version"}, Action::version, false},
      {{"--version", "--help"}, Action::help, false},
      {{"--automation", "--version"}, Action::version, true},
      {{"--", "--help"}, Action::run, false},
      {{"--helpme"}, Action::run, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The joined arguments identify which case failed.
    for (const char* a : c.args) joined += std::string(a) + ' ';
    auto line = parse(c.args);
    EXPECT_EQ(line.action, c.action) << joined;
    EXPECT_EQ(line.automation, c.automation) << joined;
  }
}

TEST(CommandLine, VersionAndHelpTexts) {
  EXPECT_EQ(version_text(), std::string("Korvane ") + KORVANE_VERSION_TEXT + "\n");
  auto help = help_text();
  EXPECT_EQ(help.rfind("Usage: korvane [OPTION]...\n", 0), 0u) << help;
  for (const char* option : {"--help", "--version", "--automation", "KORVANE_APP_DIR"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.back(), '\n');
}

// The built program, started without any display, as a shell would start it.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Builds a shell command that removes both display variables and points `KORVANE_APP_DIR` at the
// given folder. Standard output and standard error are redirected to files in a separate temporary
// folder, which are read back after the program ends.
Outcome run_program(const std::string& args, const std::filesystem::path& app_dir) {
  testing::TempDir io;
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY KORVANE_APP_DIR='" + app_dir.string() + "' '" +
                        KORVANE_PROGRAM + "' " + args + " >'" + (io / "out").string() + "' 2>'" +
                        (io / "err").string() + "'";
  int raw = std::system(command.c_str());
  Outcome outcome;
  // A normal exit gives its exit code; death by a signal is reported as 128 plus the signal, as
  // shells do, so SIGSEGV (11) becomes 139.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  outcome.out = testing::read_file(io / "out");
  outcome.err = testing::read_file(io / "err");
  return outcome;
}

TEST(Program, HelpAndVersionAnswerWithoutADisplay) {
  testing::TempDir dir;
  auto version = run_program("--version", dir.path());
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, version_text());
  auto help = run_program("--help", dir.path());
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, help_text());
  // The crash hook writes `panic.log` into the app folder, so its absence shows that answering did
  // not crash.
  EXPECT_FALSE(std::filesystem::exists(dir / "panic.log"));
}

TEST(Program, WithoutADisplaySaysSoInOneLineAndExitsOne) {
  testing::TempDir dir;
  auto outcome = run_program("", dir.path());
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Korvane cannot open the display: start it in a graphical session (DISPLAY or WAYLAND_DISPLAY)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "panic.log"));
}

}  // namespace
}  // namespace korvane::app
