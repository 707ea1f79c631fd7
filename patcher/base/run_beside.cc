#include "run_beside.h"

#include <system_error>
#include <thread>

namespace kresp {

void RunBeside(const std::function<void()>& beside, const std::function<void()>& here) {
  std::jthread thread;
  try {
    thread = std::jthread(beside);
  } catch (const std::system_error&) {
    beside();
  }
  // The thread is joined on every way out of here, a throw included.
  here();
}

}  // namespace kresp
