#include "engine/relay.hpp"

#include <algorithm>
#include <bit>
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
    reply_ = std::exchange(other.reply_, std::nullopt);
  }
  return *this;
}

ReplySlot::~ReplySlot() {
  if (done_ || reply_) complete(Outcome::failure("sidecar closed"));
}

void ReplySlot::complete(Outcome outcome) {
  if (done_) {
    std::exchange(done_, nullptr)(std::move(outcome));
  } else if (reply_) {
    const platform::InvokeResolver reply = std::move(*reply_);
    reply_.reset();
    if (outcome.ok) {
      reply.resolve_json_text(std::move(outcome.text));
    } else {
      reply.reject(std::move(outcome.text));
    }
  }
}

PendingTable::PendingTable(PendingTable&& other) noexcept
    : cells_(std::move(other.cells_)), shift_(other.shift_), size_(std::exchange(other.size_, 0)) {
  other.cells_.clear();
}

PendingTable& PendingTable::operator=(PendingTable&& other) noexcept {
  if (this != &other) {
    PendingTable old(std::move(*this));
    cells_ = std::move(other.cells_);
    other.cells_.clear();
    shift_ = other.shift_;
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

namespace {
constexpr std::size_t kKeepCells = 4096;
}  // namespace

void PendingTable::grow() {
  std::vector<Cell> old(std::max<std::size_t>(64, cells_.size() * 2));
  old.swap(cells_);
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(cells_.size()));
  for (auto& cell : old) {
    if (cell.id == 0) continue;
    std::size_t i = home(cell.id);
    while (cells_[i].id != 0) i = (i + 1) & (cells_.size() - 1);
    cells_[i].id = cell.id;
    cells_[i].slot = std::move(cell.slot);
  }
}

void PendingTable::insert_or_assign(std::uint64_t id, ReplySlot slot) {
  // At most half full, so probe runs stay short and a free cell always exists.
  if ((size_ + 1) * 2 > cells_.size()) grow();
  std::size_t i = home(id);
  while (cells_[i].id != 0) {
    if (cells_[i].id == id) {
      cells_[i].slot = std::move(slot);
      return;
    }
    i = (i + 1) & (cells_.size() - 1);
  }
  cells_[i].id = id;
  cells_[i].slot = std::move(slot);
  ++size_;
}

std::optional<ReplySlot> PendingTable::take(std::uint64_t id) {
  if (cells_.empty() || id == 0) return std::nullopt;
  const std::size_t mask = cells_.size() - 1;
  std::size_t i = home(id);
  while (cells_[i].id != id) {
    if (cells_[i].id == 0) return std::nullopt;
    i = (i + 1) & mask;
  }
  std::optional<ReplySlot> found(std::move(cells_[i].slot));
  cells_[i].id = 0;
  --size_;
  if (size_ == 0 && cells_.size() > kKeepCells) {
    // A burst of calls is over: give its table back.
    std::vector<Cell>().swap(cells_);
    return found;
  }
  // Backward-shift deletion: pull later members of the probe run into the
  // gap, so every lookup still finds its entry without tombstones.
  std::size_t gap = i;
  for (std::size_t j = (i + 1) & mask; cells_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t h = home(cells_[j].id);
    // Movable when its home is not cyclically within (gap, j].
    const bool movable = (j > gap) ? (h <= gap || h > j) : (h <= gap && h > j);
    if (movable) {
      cells_[gap].id = cells_[j].id;
      cells_[gap].slot = std::move(cells_[j].slot);
      cells_[j].id = 0;
      gap = j;
    }
  }
  return found;
}

Sidecar::Sidecar(std::string startup_error) : startup_error_(std::move(startup_error)) {}

Sidecar::Sidecar(int input_fd, pid_t pid) : input_fd_(input_fd), pid_(pid) {}

Sidecar::~Sidecar() {
  if (input_fd_ >= 0) ::close(input_fd_);
}

void Sidecar::attach(int input_fd, pid_t pid) {
  {
    std::lock_guard lock(input_mutex_);
    if (input_fd_ >= 0) ::close(input_fd_);
    input_fd_ = input_fd;
  }
  pid_ = pid;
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

void Sidecar::relay(std::string_view op, std::span<const RequestMember> members, ReplySlot slot) {
  if (startup_error_) {
    slot.complete(Outcome::failure(*startup_error_));
    return;
  }
  const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);

  // Registered before the line is written, so an immediate reply finds it.
  {
    std::lock_guard lock(pending_mutex_);
    pending_.insert_or_assign(id, std::move(slot));
  }
  auto fail = [this, id](std::string text) {
    if (auto slot = take(id)) slot->complete(Outcome::failure(std::move(text)));
  };

  // Each pool thread keeps its line buffer between calls: growing a fresh
  // buffer to the size of a large value costs more than writing the value.
  thread_local std::string line;
  line.clear();
  if (auto serialize_error = append_request_line(line, id, op, members)) {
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
  return pending_.take(id);
}

void Sidecar::fail_all(const std::string& text) {
  PendingTable removed;
  {
    std::lock_guard lock(pending_mutex_);
    removed = std::move(pending_);
  }
  // Completed outside the lock: a completion may start another call.
  removed.for_each([&](ReplySlot& slot) { slot.complete(Outcome::failure(text)); });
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
