#include "shell/platform/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace korvane::platform {
namespace {

// Tasks that wait for one another finish only when the pool runs them side by
// side; a watchdog keeps a serialising pool from hanging the suite.
TEST(TaskPool, RunsTasksConcurrently) {
  TaskPool pool(4);
  std::latch all_started(4);
  std::promise<void> done;
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    pool.spawn([&] {
      all_started.arrive_and_wait();
      if (++finished == 4) done.set_value();
    });
  }
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(TaskPool, FinishesQueuedTasksBeforeItEnds) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(2);
    for (int i = 0; i < 100; ++i) pool.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace korvane::platform
