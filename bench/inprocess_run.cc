// Times whole patcher runs inside one process, without a process start:
// KrespMain on files of the current directory, its texts discarded. This is
// the native figure beside the web module's runs (web/bench.mjs).
//
//   kresp_inprocess ROUNDS TARGET SCRIPT OUTPUT
//
// Prints the median and the fastest run in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console.h"
#include "run_driver.h"

namespace {

class DiscardingConsole : public Console {
 public:
  void Write(const char*, size_t) override {}
  int ReadByte() override { return -1; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kresp_inprocess ROUNDS TARGET SCRIPT OUTPUT\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const char* const args[] = {"kresp", argv[2], argv[3], argv[4]};
  std::vector<double> times;
  // One run first, untimed, as the page's first run compiles nothing either.
  for (int i = 0; i <= rounds; ++i) {
    DiscardingConsole console;
    const auto start = std::chrono::steady_clock::now();
    KrespMain(console, 4, args);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (i > 0) times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("median %.2f ms, fastest %.2f ms over %d runs\n", times[times.size() / 2], times.front(),
              rounds);
  return 0;
}
