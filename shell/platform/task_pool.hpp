// A small fixed set of worker threads running queued tasks in order of arrival.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::platform {

class TaskPool {
public:
  /// Starts `threads` workers (at least one).
  explicit TaskPool(unsigned threads);
  /// Lets the queued tasks finish, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// Queues a task; callable from any thread, also from a task.
  void spawn(std::function<void()> task);

private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace korvane::platform
