#include "engine/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::engine {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

bool make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p = {fds[0], fds[1]};
  return true;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Child side between fork and exec: only async-signal-safe calls. Reports the
// failing errno through `report` (close-on-exec, so a successful exec closes it).
[[noreturn]] void run_child(const Pipe& in, const Pipe& out, const Pipe& err, int report, pid_t parent,
                            const char* folder, const char* program, char* const argv[], char* const envp[]) {
  auto fail = [report]() {
    int e = errno;
    ssize_t ignored = ::write(report, &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  };
  // The engine ends with the shell even if something keeps its input open.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail();
  if (::getppid() != parent) ::_exit(0);  // the shell is already gone

  // Start from a clean signal state: the spawning thread's mask and an ignored
  // SIGPIPE would otherwise carry over into the engine.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);

  if (::dup2(in.read, STDIN_FILENO) < 0 || ::dup2(out.write, STDOUT_FILENO) < 0 ||
      ::dup2(err.write, STDERR_FILENO) < 0)
    fail();
  // Nothing else of the shell's crosses into the engine: a descriptor it held
  // (a window-system connection, another pipe) would keep that alive.
#ifdef SYS_close_range
  ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
  if (::chdir(folder) != 0) fail();
  ::execve(program, argv, envp);
  fail();
  ::_exit(127);
}

}  // namespace

Result<EngineProcess> spawn_engine(const EngineLayout& layout, std::string_view version) {
  const std::string runtime = layout.runtime.string();
  const std::string script = layout.script.string();
  const std::string folder = layout.folder.string();
  auto failure = [&](int error) {
    return Result<EngineProcess>::failure("failed to spawn sidecar (" + runtime + " " + script +
                                          "): " + std::strerror(error));
  };

  // Everything the child needs is prepared before fork.
  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "KORVANE_VERSION=", 16) != 0) env_store.emplace_back(*e);
  }
  env_store.push_back("KORVANE_VERSION=" + std::string(version));
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = runtime, arg1 = script;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  Pipe in, out, err, report;
  auto close_all = [&] {
    for (Pipe* p : {&in, &out, &err, &report}) {
      close_fd(p->read);
      close_fd(p->write);
    }
  };
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err) || !make_pipe(report)) {
    int e = errno;
    close_all();
    return failure(e);
  }
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    close_all();
    return failure(e);
  }
  if (pid == 0) run_child(in, out, err, report.write, parent, folder.c_str(), runtime.c_str(), argv, envp.data());

  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  close_fd(report.write);

  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(report.read, &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close_fd(report.read);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_all();
    return failure(child_errno);
  }
  return EngineProcess{pid, in.write, out.read, err.read};
}

}  // namespace korvane::engine
