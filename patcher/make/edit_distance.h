#pragma once

#include <string_view>

namespace kresp {

// The edit distance between a word and a keyword in half steps: inserting,
// deleting, replacing or swapping two neighbours costs 2, replacing a
// character by one that looks like it (0 for o) costs 1.
int EditDistance(std::string_view a, std::string_view b);

}  // namespace kresp
