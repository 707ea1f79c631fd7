#include "run_beside.h"

namespace kresp {

// The browser's module is built without threads.
void RunBeside(const std::function<void()>& beside, const std::function<void()>& here) {
  beside();
  here();
}

}  // namespace kresp
