#pragma once

#include <functional>

namespace kresp {

// Runs beside on a thread of its own while here runs on this one, and
// returns once both are done, also when here throws (which then goes on).
// Where there is no thread to be had (the browser, or a system out of them)
// beside runs first, then here. beside must not throw.
void RunBeside(const std::function<void()>& beside, const std::function<void()>& here);

}  // namespace kresp
