#include "shell/platform/write_all.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace korvane::platform {

int write_all(int fd, std::string_view data) {
  // A write to a pipe whose reader is gone raises SIGPIPE, which would end
  // the whole shell. Block it on this thread for the write and swallow the
  // one our write caused, leaving the process's disposition alone.
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);

  int error = 0;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      error = EIO;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }

  if (error == EPIPE && !was_pending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return error;
}

void write_stderr_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  write_all(STDERR_FILENO, line);
}

}  // namespace korvane::platform
