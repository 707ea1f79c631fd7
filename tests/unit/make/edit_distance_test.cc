/*
 * Checks EditDistance against a table of word pairs in which an inserted, dropped, changed or
 * swapped letter costs 2 and a look-alike costs 1.
 */
#include <gtest/gtest.h>

#include "edit_distance.h"

namespace kresp {

namespace {

TEST(EditDistanceTest, CountsHalfStepsWithLookAlikesAndSwapsCheap) {
  const struct {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {
      {"", "", 0},
      {"exor", "exor", 0},
      {"", "eod", 6},
      {"exr", "exor", 2},
      {"exoor", "exor", 2},
      {"exar", "exor", 2},
      {"exro", "exor", 2},
      {"xeor", "exor", 2},
      {"ips_0", "ips_o", 1},
      {"revbit", "revb1t", 1},
      {"1nc1ude", "include", 2},
      {"il", "li", 2},
      {"roxe", "exor", 6},
  };
  // Both orders must agree: "" and "eod" differ by three letters, 3 * 2 = 6, either way.
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

}  // namespace

}  // namespace kresp
