// The `Sidecar` state and the relay through which every engine call travels.
#pragma once

#include "engine/protocol.hpp"
#include "shell/platform/result.hpp"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane::engine {

/// The outcome of one engine call: the result as JSON text, or the failure text.
using Outcome = platform::Result<std::string>;

/// Receives a call's outcome; runs on whichever thread completes the call.
using Completion = std::function<void(Outcome)>;

/// One-shot reply slot. A slot dropped without an outcome fails its call with
/// "sidecar closed", so no caller is left without an answer.
class ReplySlot {
public:
  explicit ReplySlot(Completion done) : done_(std::move(done)) {}
  ReplySlot(ReplySlot&& other) noexcept : done_(std::exchange(other.done_, nullptr)) {}
  ReplySlot& operator=(ReplySlot&& other) noexcept;
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot();

  void complete(Outcome outcome);

private:
  Completion done_;
};

/// The one shared record through which every engine call travels.
class Sidecar {
public:
  /// The state after starting the engine failed: every call fails with `error`.
  explicit Sidecar(std::string startup_error);
  /// The state of a running engine; takes ownership of `input_fd`.
  Sidecar(int input_fd, pid_t pid);
  ~Sidecar();
  Sidecar(const Sidecar&) = delete;
  Sidecar& operator=(const Sidecar&) = delete;

  const std::optional<std::string>& startup_error() const { return startup_error_; }
  /// The engine's process id (0 when it never started).
  pid_t pid() const { return pid_.load(); }
  /// Replaces the engine behind this state after a restart: later calls are
  /// written to `input_fd` (owned from now on); the old input is closed.
  void attach(int input_fd, pid_t pid);
  /// Closes the engine's input, its signal to end; later calls fail with
  /// "sidecar is not running".
  void close_input();

  /// Sends one request and registers `done` for its outcome. Never waits for
  /// the reply: a call in flight holds no thread. `members` are borrowed for
  /// the duration of this function only.
  void relay(std::string_view op, std::initializer_list<RequestMember> members, Completion done);
  /// The same, answering a page call.
  void relay(std::string_view op, std::initializer_list<RequestMember> members, platform::InvokeResolver reply);

  /// Removes and returns the slot of call `id`, if one is registered.
  std::optional<ReplySlot> take(std::uint64_t id);
  /// Fails every waiting call with `text` (the engine is gone).
  void fail_all(const std::string& text);
  /// Calls currently waiting for an answer.
  std::size_t pending_count() const;

  /// Bookkeeping of the engine's helper threads, so that a caller that must
  /// outlive them (a test, an orderly shutdown) can wait for their end.
  void thread_started();
  void thread_ended();
  bool wait_for_threads(std::chrono::milliseconds timeout);

private:
  std::optional<std::string> startup_error_;

  std::mutex input_mutex_;
  int input_fd_ = -1;  // under input_mutex_

  mutable std::mutex pending_mutex_;
  std::unordered_map<std::uint64_t, ReplySlot> pending_;  // under pending_mutex_

  std::atomic<std::uint64_t> next_id_{1};
  std::atomic<pid_t> pid_{0};

  std::mutex threads_mutex_;
  std::condition_variable threads_done_;
  int threads_running_ = 0;
};

}  // namespace korvane::engine
