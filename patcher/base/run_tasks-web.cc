#include "run_tasks.h"

namespace kresp {

// The browser's module is built without threads.
void RunTasks(std::span<const std::function<void()>> tasks) {
  for (const std::function<void()>& task : tasks) task();
}

}  // namespace kresp
