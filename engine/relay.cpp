/*
 * Sends each engine call as one request line on the engine's input and parks its completion under
 * a fresh id until a reply, a write failure or the engine's end answers it. The slot is stored in
 * the pending map before the line is written, and whoever later removes it with take delivers the
 * outcome. ReplySlot makes each completion run at most once and fails any slot dropped unanswered.
 * The input descriptor and the pending map each have their own mutex, and a thread counter lets
 * shutdown wait for helper threads.
 */
#include "engine/relay.hpp"


#include "shell/platform/write_all.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace korvane::engine {

ReplySlot& ReplySlot::operator=(ReplySlot&& other) noexcept {
  if (this != &other) {
    // Moving the old callback into a temporary first means any call this slot still held is failed
    // by the temporary's destructor before the other slot's callback is taken over.
    ReplySlot old(std::move(*this));
    done_ = std::exchange(other.done_, nullptr);
  }
  return *this;
}

ReplySlot::~ReplySlot() {
  if (done_) complete(Outcome::failure("sidecar closed"));
}

void ReplySlot::complete(Outcome outcome) {
  // The callback is cleared before it runs, so a second complete or the destructor finds nothing
  // and the call is answered only once.
  if (done_) std::exchange(done_, nullptr)(std::move(outcome));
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
  // pid_ is atomic, so it is stored outside input_mutex_.
  pid_ = pid;
}

void Sidecar::close_input() {
  std::lock_guard lock(input_mutex_);
  if (input_fd_ >= 0) ::close(input_fd_);
  input_fd_ = -1;
}

void Sidecar::relay(std::string_view op, std::initializer_list<RequestMember> members,
                    platform::InvokeResolver reply) {
  relay(op, members, [reply = std::move(reply)](Outcome outcome) {
    if (outcome.ok()) {
      reply.resolve_json_text(std::move(outcome.value()));
    } else {
      reply.reject(outcome.error());
    }
  });
}

void Sidecar::relay(std::string_view op, std::initializer_list<RequestMember> members, Completion done) {
  // Wrapped at once so that every return below still answers done, if only through the slot's
  // destructor.
  ReplySlot slot(std::move(done));
  if (startup_error_) {
    slot.complete(Outcome::failure(*startup_error_));
    return;
  }
  // Ids start at 1, and fetch_add alone keeps each one distinct, so relaxed ordering is enough.
  const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);

  // Registered before the line is written, so an immediate reply finds it.
  {
    std::lock_guard lock(pending_mutex_);
    pending_.insert_or_assign(id, std::move(slot));
  }
  // fail goes through take, so a reply that already claimed the slot is not answered a second
  // time.
  auto fail = [this, id](std::string text) {
    if (auto slot = take(id)) slot->complete(Outcome::failure(std::move(text)));
  };

  Result<std::string> line = build_request_line(id, op, members);
  if (!line.ok()) return fail(line.error());

  int error = 0;
  {
    std::lock_guard lock(input_mutex_);
    // -1 marks a closed input; any other non-zero result from write_all is handled below as an
    // errno value.
    error = input_fd_ < 0 ? -1 : platform::write_all(input_fd_, line.value());
  }
  if (error == -1) {
    fail("sidecar is not running");
  } else if (error != 0) {
    fail(std::strerror(error));
  }
}

std::optional<ReplySlot> Sidecar::take(std::uint64_t id) {
  std::lock_guard lock(pending_mutex_);
  // extract yields an empty node when the id is unknown, for example a call already answered or
  // failed.
  auto node = pending_.extract(id);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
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
  // Waiters are woken only when the last counted thread ends.
  if (--threads_running_ == 0) threads_done_.notify_all();
}

bool Sidecar::wait_for_threads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(threads_mutex_);
  // Returns false when the timeout passes with threads still counted; the predicate also covers
  // spurious wakeups.
  return threads_done_.wait_for(lock, timeout, [this] { return threads_running_ == 0; });
}

}  // namespace korvane::engine
