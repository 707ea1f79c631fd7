#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "run_tasks.h"

namespace kresp {

namespace {

// More tasks than threads: each runs exactly once, and all are done when it
// returns.
TEST(RunTasksTest, RunsEachTaskOnce) {
  std::array<std::atomic<int>, 9> runs{};
  std::vector<std::function<void()>> tasks;
  for (std::atomic<int>& count : runs) {
    tasks.emplace_back([&count] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++count;
    });
  }
  RunTasks(tasks);
  for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
}

// The first task can wait for the second, which only a second thread can
// have started; one after the other, the wait would run out.
TEST(RunTasksTest, TwoTasksRunAtOnce) {
  std::mutex mutex;
  std::condition_variable signal;
  bool secondStarted = false;
  bool sawSecond = false;
  const std::function<void()> tasks[] = {
      [&] {
        std::unique_lock lock(mutex);
        sawSecond = signal.wait_for(lock, std::chrono::seconds(30), [&] { return secondStarted; });
      },
      [&] {
        const std::lock_guard lock(mutex);
        secondStarted = true;
        signal.notify_all();
      }};
  RunTasks(tasks);
  EXPECT_TRUE(sawSecond);
}

// A throw goes on only after the other tasks are done, so that nothing still
// reads what the caller's unwinding frees.
TEST(RunTasksTest, AThrowWaitsForTheOthers) {
  std::atomic<bool> slowDone = false;
  const std::function<void()> tasks[] = {
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        slowDone = true;
      },
      [] { throw std::runtime_error("refused"); }};
  EXPECT_THROW(RunTasks(tasks), std::runtime_error);
  EXPECT_TRUE(slowDone);
}

}  // namespace

}  // namespace kresp
