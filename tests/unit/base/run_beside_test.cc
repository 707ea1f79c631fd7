#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "run_beside.h"

namespace kresp {

namespace {

// Both parts have run when it returns, a slow one beside included.
TEST(RunBesideTest, ReturnsOnceBothHaveRun) {
  std::atomic<bool> besideDone = false;
  bool hereDone = false;
  RunBeside(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        besideDone = true;
      },
      [&] { hereDone = true; });
  EXPECT_TRUE(besideDone);
  EXPECT_TRUE(hereDone);
}

// A throw from here goes on only after beside is done, so that nothing
// beside still reads what the caller's unwinding frees.
TEST(RunBesideTest, AThrowHereWaitsForBeside) {
  std::atomic<bool> besideDone = false;
  EXPECT_THROW(RunBeside(
                   [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     besideDone = true;
                   },
                   [] { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_TRUE(besideDone);
}

}  // namespace

}  // namespace kresp
