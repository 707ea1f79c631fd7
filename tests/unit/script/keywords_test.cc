#include <gtest/gtest.h>

#include <string>

#include "keywords.h"

namespace kresp {

namespace {

// The table's order must not decide a match: no keyword's compared text may
// begin another's, or the earlier one would take the later one's lines.
TEST(KeywordTableTest, NoKeywordBeginsAnother) {
  for (const KeywordEntry& a : Keywords()) {
    for (const KeywordEntry& b : Keywords()) {
      if (&a == &b) continue;
      EXPECT_NE(b.text.substr(0, a.text.size()), a.text) << a.text << " begins " << b.text;
    }
  }
}

TEST(KeywordTableTest, EveryKeywordMatchesItsOwnLines) {
  for (const KeywordEntry& entry : Keywords()) {
    const std::string line = std::string(entry.text) + "0 1";
    CommandLine command;
    ASSERT_TRUE(MatchKeyword(line.c_str(), command)) << line;
    EXPECT_EQ(command.keyword, entry.keyword) << line;
    EXPECT_STREQ(command.args, "0 1") << line;
  }
}

}  // namespace

}  // namespace kresp
