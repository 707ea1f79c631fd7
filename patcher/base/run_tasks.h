#pragma once

#include <functional>
#include <span>

namespace kresp {

// Runs each task once, on this thread and one more: whichever is free takes
// the next task in the order given, so the longest should come first.
// Returns once all are done; a task's throw (the first, if several) goes on
// from here only then, so that no task still reads what the caller's
// unwinding frees. Where there is no second thread to be had (the browser,
// or a system out of them) the tasks run here one after the other.
void RunTasks(std::span<const std::function<void()>> tasks);

}  // namespace kresp
