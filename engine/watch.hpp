// Watching the engine process and bringing it back when it ends.
#pragma once

#include "engine/process.hpp"
#include "engine/relay.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::engine {

/// How an engine that ended is brought back.
struct RestartPolicy {
  /// The wait before each restart attempt; there are as many attempts as waits.
  std::vector<std::chrono::milliseconds> delays{std::chrono::milliseconds(500), std::chrono::seconds(2),
                                                std::chrono::seconds(5)};
  /// An engine that ran at least this long before it ended gets a fresh
  /// series of attempts; one that keeps dying at once is given up on.
  std::chrono::milliseconds stable_run = std::chrono::minutes(1);
};

/// The engine as the page is told about it (event `engine:state`).
enum class EngineState { Running, Restarting, Failed };

/// The payload of `engine:state`:
/// {"state": "running"|"restarting"|"failed", "attempt": n, "max": n, "error": text|null}.
platform::Json engine_state_payload(EngineState state, int attempt, int max, const std::string* error);

/// Owns the running engine's process on behalf of the `Sidecar`: when the
/// process ends, the calls waiting on it fail with "sidecar exited", and the
/// engine is started again after each wait of the policy, the page hearing
/// of every change through `engine:state`. Attached to the app beside the
/// `Sidecar`.
class EngineWatch : public std::enable_shared_from_this<EngineWatch> {
public:
  EngineWatch(platform::App& app, std::shared_ptr<Sidecar> sidecar, EngineLayout layout, RestartPolicy policy);

  /// Takes over a started engine: its reader, error copier and exit watcher
  /// threads. `process.input` must already be the `Sidecar`'s input.
  void watch(const EngineProcess& process);

  /// Ends the engine for good: it is killed and not started again (an
  /// orderly end of a test or benchmark; the shell itself never calls it).
  void stop();

  /// Ends the engine in order when the program quits, and never starts it
  /// again: closes its input (its own signal to finish, remove its discovery
  /// file and close the database), waits up to `grace` for it to exit, then
  /// sends SIGTERM and waits up to `grace` once more. Returns whether it exited.
  bool end(std::chrono::milliseconds grace);

private:
  void ended(std::string error, bool had_run);
  void restart();

  platform::App& app_;
  std::shared_ptr<Sidecar> sidecar_;
  const EngineLayout layout_;
  const RestartPolicy policy_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;                            // under mutex_
  int attempt_ = 0;                                  // under mutex_: attempts of the current series
  std::chrono::steady_clock::time_point started_at_;  // under mutex_
  pid_t exited_pid_ = 0;                             // under mutex_: the last engine process that ended
  std::condition_variable exited_;
};

}  // namespace korvane::engine
