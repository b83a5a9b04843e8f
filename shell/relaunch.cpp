#include "shell/relaunch.hpp"

#include "shell/platform/executable.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace korvane::shell {

namespace {

struct Launch {
  std::string exe;
  std::vector<std::string> args;  // argv, argv[0] included
  std::string folder;
  std::string error;  // why the above could not be read
};

Launch read_launch() {
  Launch launch;
  if (const auto& exe = platform::executable_path(); exe.ok()) launch.exe = exe.value().string();
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t start = 0; start < cmdline.size();) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    launch.args.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size())) launch.folder = cwd.data();
  if (launch.exe.empty() || launch.args.empty()) launch.error = "cannot read how this program was started";
  return launch;
}

// Read while the program loads, before anything can move the installation or
// change the working folder.
const Launch& launch_info() {
  static const Launch launch = read_launch();
  return launch;
}
[[maybe_unused]] const Launch& read_at_load = launch_info();

}  // namespace

platform::Result<void> start_new_instance() {
  const Launch& launch = launch_info();
  if (!launch.error.empty()) return platform::Result<void>::failure(launch.error);

  std::vector<std::string> args = launch.args;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!launch.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
  // Nothing of this process beyond the standard streams: a pipe or window
  // connection inherited by the new instance would outlive this one.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // A clean signal state: the calling thread's mask and an ignored SIGPIPE
  // would otherwise carry over.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, launch.exe.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return platform::Result<void>::failure("cannot start " + launch.exe + ": " + std::strerror(error));
  return {};
}

void quit_now() {
  std::fflush(nullptr);
  ::_exit(0);
}

std::string relaunch_self() {
  if (auto started = start_new_instance(); !started.ok()) return started.error();
  quit_now();
}

}  // namespace korvane::shell
