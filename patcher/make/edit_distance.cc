/*
 * Fills a table, row by row, with the lowest cost of turning each prefix of one word into each
 * prefix of the other.
 */
#include "edit_distance.h"

#include <algorithm>
#include <vector>

namespace kresp {

namespace {

// Either order matches, but only in lower case: 0 and O are no pair.
bool IsLookAlike(char a, char b) {
  auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('0', 'o') || pair('1', 'l') || pair('1', 'i') || pair('l', 'i');
}

}  // namespace

int EditDistance(std::string_view a, std::string_view b) {
  const size_t columns = b.size() + 1;
  std::vector<int> d((a.size() + 1) * columns);
  auto at = [&](size_t i, size_t j) -> int& { return d[i * columns + j]; };
  // Against an empty prefix every character costs 2.
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = static_cast<int>(2 * i);
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = static_cast<int>(2 * j);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const int replace = a[i - 1] == b[j - 1] ? 0 : IsLookAlike(a[i - 1], b[j - 1]) ? 1 : 2;
      int best = std::min({at(i - 1, j) + 2, at(i, j - 1) + 2, at(i - 1, j - 1) + replace});
      // A swap builds on the cell before both characters, so "ab" to "ba" costs 2, not 4.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, at(i - 2, j - 2) + 2);
      }
      at(i, j) = best;
    }
  }
  return at(a.size(), b.size());
}

}  // namespace kresp
