/*
 * Shares a list of tasks between the calling thread and one helper, then rethrows the first
 * exception caught.
 */
#include "run_tasks.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace kresp {

void RunTasks(std::span<const std::function<void()>> tasks) {
  std::atomic<size_t> next = 0;
  std::mutex failing;
  std::exception_ptr failure;
  const auto work = [&] {
    // fetch_add hands out each index once, so no task runs twice.
    for (size_t task; (task = next.fetch_add(1)) < tasks.size();) {
      try {
        tasks[task]();
      } catch (...) {
        const std::lock_guard lock(failing);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  {
    // Leaving this block joins the helper, so failure can be read below without the lock.
    std::jthread thread;
    try {
      thread = std::jthread(work);
    } catch (const std::system_error&) {
      // This thread then takes every task.
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kresp
