#include "engine/relay.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace korvane::engine {

ReplySlot& ReplySlot::operator=(ReplySlot&& other) noexcept {
  if (this != &other) {
    ReplySlot old(std::move(*this));
    done_ = std::exchange(other.done_, nullptr);
  }
  return *this;
}

ReplySlot::~ReplySlot() {
  if (done_) std::exchange(done_, nullptr)(Outcome::failure("sidecar closed"));
}

void ReplySlot::complete(Outcome outcome) {
  if (done_) std::exchange(done_, nullptr)(std::move(outcome));
}

Sidecar::Sidecar(std::string startup_error) : startup_error_(std::move(startup_error)) {}

Sidecar::Sidecar(int input_fd, pid_t pid) : input_fd_(input_fd), pid_(pid) {}

Sidecar::~Sidecar() {
  if (input_fd_ >= 0) ::close(input_fd_);
}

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

namespace {

// What a thread keeps of its line buffer after an unusually large request.
constexpr std::size_t kKeepLineCapacity = 4u << 20;

void release_large_buffer(std::string& buffer) {
  if (buffer.capacity() > kKeepLineCapacity) std::string().swap(buffer);
}

}  // namespace

void Sidecar::relay(std::string_view op, std::vector<RequestMember> members, Completion done) {
  if (startup_error_) {
    done(Outcome::failure(*startup_error_));
    return;
  }
  const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);

  // Registered before the line is written, so an immediate reply finds it.
  {
    std::lock_guard lock(pending_mutex_);
    pending_.insert_or_assign(id, ReplySlot(std::move(done)));
  }
  auto fail = [this, id](std::string text) {
    if (auto slot = take(id)) slot->complete(Outcome::failure(std::move(text)));
  };

  // Each pool thread keeps its line buffer between calls: growing a fresh
  // buffer to the size of a large value costs more than writing the value.
  thread_local std::string line;
  line.clear();
  if (auto serialize_error = append_request_line(line, id, op, std::move(members))) {
    release_large_buffer(line);
    fail(std::move(*serialize_error));
    return;
  }

  int error = 0;
  {
    std::lock_guard lock(input_mutex_);
    if (input_fd_ < 0) {
      error = -1;
    } else {
      error = write_all(input_fd_, line);
    }
  }
  release_large_buffer(line);
  if (error == -1) {
    fail("sidecar is not running");
  } else if (error != 0) {
    fail(std::strerror(error));
  }
}

std::optional<ReplySlot> Sidecar::take(std::uint64_t id) {
  std::lock_guard lock(pending_mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  ReplySlot slot = std::move(it->second);
  pending_.erase(it);
  return slot;
}

void Sidecar::fail_all(const std::string& text) {
  std::unordered_map<std::uint64_t, ReplySlot> removed;
  {
    std::lock_guard lock(pending_mutex_);
    removed.swap(pending_);
  }
  // Completed outside the lock: a completion may start another call.
  for (auto& [id, slot] : removed) slot.complete(Outcome::failure(text));
}

std::size_t Sidecar::pending_count() const {
  std::lock_guard lock(pending_mutex_);
  return pending_.size();
}

void Sidecar::thread_started() {
  std::lock_guard lock(threads_mutex_);
  ++threads_running_;
}

void Sidecar::thread_ended() {
  std::lock_guard lock(threads_mutex_);
  if (--threads_running_ == 0) threads_done_.notify_all();
}

bool Sidecar::wait_for_threads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(threads_mutex_);
  return threads_done_.wait_for(lock, timeout, [this] { return threads_running_ == 0; });
}

}  // namespace korvane::engine
