// A test double of the platform layer: a task pool, a main-thread queue,
// recorded events, notifications and scripted dialogs. No window system needed.
#pragma once

#include "shell/platform/platform.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

using platform::Json;

/// A queue served by a fixed number of threads.
class WorkQueue {
public:
  explicit WorkQueue(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
  }
  ~WorkQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
    // Tasks never run are dropped here, as a closing event loop would.
    tasks_.clear();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }
  /// Waits until no task is queued or running; returns how many tasks have run so far.
  std::uint64_t wait_idle() {
    std::unique_lock lock(mutex_);
    idle_cv_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    return completed_;
  }

private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
      }
      task();
      {
        std::lock_guard lock(mutex_);
        --running_;
        ++completed_;
      }
      idle_cv_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;
  int running_ = 0;
  std::uint64_t completed_ = 0;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

/// Dialogs answered by the test: every message box with the button chosen by
/// `answer_boxes_with` (the first by default), every save dialog by the
/// answer set with `answer_saves_with` (none: the dialog stays open).
class FakeDialogs : public platform::Dialogs {
public:
  using SaveAnswer = std::function<void(const platform::SaveDialogOptions&,
                                        std::function<void(std::optional<std::filesystem::path>)>)>;

  void message_box(const platform::MessageBoxOptions& options, std::function<void(int)> done) override {
    {
      std::lock_guard lock(mutex_);
      boxes_.push_back(options);
    }
    cv_.notify_all();
    if (done) done(box_answer_.load());
  }
  void save_file(const platform::SaveDialogOptions& options,
                 std::function<void(std::optional<std::filesystem::path>)> done) override {
    SaveAnswer answer;
    {
      std::lock_guard lock(mutex_);
      saves_.push_back(options);
      answer = save_answer_;
    }
    if (answer) answer(options, std::move(done));
  }

  void answer_boxes_with(int button) { box_answer_ = button; }
  void answer_saves_with(SaveAnswer answer) {
    std::lock_guard lock(mutex_);
    save_answer_ = std::move(answer);
  }
  std::vector<platform::MessageBoxOptions> wait_for_boxes(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return boxes_.size() >= n; });
    return boxes_;
  }
  std::vector<platform::MessageBoxOptions> boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::vector<platform::SaveDialogOptions> saves() {
    std::lock_guard lock(mutex_);
    return saves_;
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<platform::MessageBoxOptions> boxes_;
  std::vector<platform::SaveDialogOptions> saves_;
  SaveAnswer save_answer_;
  std::atomic<int> box_answer_{0};
};

/// One event as the page would receive it.
struct Event {
  std::string name;
  std::string payload_json;
};

/// An App whose main thread and task pool are real threads, recording the
/// events it sends and the addresses it opens.
class FakeApp : public platform::App {
public:
  explicit FakeApp(int pool_threads = 4, std::optional<std::filesystem::path> resource_dir = std::nullopt)
      : resource_dir_(std::move(resource_dir)), main_(1), pool_(pool_threads) {}

  /// Labels of the windows that exist; set before the code under test runs.
  std::set<std::string> windows{"main"};

  void emit(std::string_view event, const Json& payload) override { emit_json_text(event, payload.dump()); }
  void emit_json_text(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), std::move(payload_json)});
    }
    cv_.notify_all();
  }
  void run_on_main(std::function<void()> task) override { main_.post(std::move(task)); }
  void spawn(std::function<void()> task) override { pool_.post(std::move(task)); }
  bool has_window(std::string_view label) const override { return windows.count(std::string(label)) > 0; }
  platform::Dialogs& dialogs() override { return dialogs_; }
  std::optional<std::filesystem::path> resource_dir() const override { return resource_dir_; }
  bool open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return true;
  }

  bool notify(const platform::Notification& notification) override {
    {
      std::lock_guard lock(mutex_);
      notifications_.push_back(notification);
    }
    cv_.notify_all();
    return true;
  }

  FakeDialogs& fake_dialogs() { return dialogs_; }

  /// Waits until neither the main thread nor the pool has work left, including
  /// work that one of them handed to the other meanwhile.
  void settle() {
    std::uint64_t main_runs = ~0ull, pool_runs = ~0ull;
    for (;;) {
      auto m = main_.wait_idle();
      auto p = pool_.wait_idle();
      if (m == main_runs && p == pool_runs) return;
      main_runs = m;
      pool_runs = p;
    }
  }

  std::vector<Event> wait_for_events(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
    return events_;
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  /// Waits until `n` desktop notifications were sent; returns all sent so far.
  std::vector<platform::Notification> wait_for_notifications(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return notifications_.size() >= n; });
    return notifications_;
  }
  /// Every address handed to the open service, in order.
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

private:
  std::optional<std::filesystem::path> resource_dir_;
  FakeDialogs dialogs_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::vector<std::string> opened_;
  std::vector<platform::Notification> notifications_;
  // Declared last: their threads stop before the members they use go away.
  WorkQueue main_;
  WorkQueue pool_;
};

/// How a page call ended.
struct Reply {
  enum class Kind { Value, Error } kind;
  std::string text;  ///< JSON text of the value, or the error text

  Json value() const { return Json::parse(text); }
  bool operator==(const Reply&) const = default;
};

inline Reply value_reply(const Json& v) { return {Reply::Kind::Value, v.dump()}; }
inline Reply error_reply(std::string text) { return {Reply::Kind::Error, std::move(text)}; }

inline std::ostream& operator<<(std::ostream& os, const Reply& r) {
  return os << (r.kind == Reply::Kind::Value ? "value " : "error ") << r.text;
}

/// Records the outcome of one call into a future.
class RecordingSink : public platform::InvokeReplySink {
public:
  std::future<Reply> future() { return promise_.get_future(); }
  void resolve(Json value) override { promise_.set_value({Reply::Kind::Value, value.dump()}); }
  void resolve_json_text(std::string json_text) override {
    // Normalised so tests compare values, not spacing.
    promise_.set_value({Reply::Kind::Value, Json::parse(json_text).dump()});
  }
  void reject(std::string message) override { promise_.set_value({Reply::Kind::Error, std::move(message)}); }

private:
  std::promise<Reply> promise_;
};

/// Calls a native command as the shell's call layer would: pool commands run
/// as tasks, and the arguments live only until the handler returns.
inline std::future<Reply> invoke(FakeApp& app, const platform::CommandTable& table, const std::string& name,
                                 Json args) {
  auto sink = std::make_shared<RecordingSink>();
  auto future = sink->future();
  const platform::CommandEntry* entry = table.find(name);
  if (!entry) {
    sink->reject("command " + name + " not found");
    return future;
  }
  auto handler = entry->handler;
  auto run = [&app, handler, args = std::move(args), sink]() mutable {
    handler(app, args, platform::InvokeResolver(sink));
    args = nullptr;
  };
  if (entry->thread == platform::CommandThread::Pool) {
    app.spawn(std::move(run));
  } else {
    run();
  }
  return future;
}

/// Waits for a call's outcome; a call that never ends fails the test instead
/// of hanging it.
inline Reply await(std::future<Reply>& f, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  if (f.wait_for(timeout) != std::future_status::ready) return error_reply("<no answer within the time limit>");
  return f.get();
}

}  // namespace korvane::testing
