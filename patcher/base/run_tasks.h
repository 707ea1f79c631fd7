#pragma once

#include <functional>
#include <span>

namespace kresp {

// Runs the tasks on this thread and one more: whichever is free takes the
// next task in the order given, so the longest should come first. Returns
// once none runs any more. A task's throw (the first, if several) then goes
// on from here, so that no task still reads what the caller's unwinding
// frees; tasks not yet begun may have been left out. Where there is no
// second thread to be had (the browser, or a system out of them) the tasks
// run here one after the other.
void RunTasks(std::span<const std::function<void()>> tasks);

}  // namespace kresp
