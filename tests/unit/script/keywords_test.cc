#include <gtest/gtest.h>

#include <fstream>
#include <set>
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
    EXPECT_EQ(&EntryOf(command.keyword), &entry) << line;
    EXPECT_STREQ(command.args, "0 1") << line;
  }
}

// A command that takes arguments ends its keyword with the blank that
// separates them; one that ends without it reads none.
TEST(KeywordTableTest, KeywordsWithArgumentsEndInABlank) {
  for (const KeywordEntry& entry : Keywords()) {
    if (entry.keyword == Keyword::kDataLine) continue;  // its digits follow at once
    const bool takesArguments = entry.operand != Operand::kNone || entry.numbers > 0;
    EXPECT_EQ(entry.text.ends_with(' '), takesArguments) << entry.text;
  }
}

// The values of a libFuzzer dictionary: name="value" lines, with \\, \" and
// \xHH escapes.
std::set<std::string> DictionaryValues(const char* path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::set<std::string> values;
  std::string line;
  while (std::getline(file, line)) {
    const size_t open = line.find('"');
    if (line.starts_with('#') || open == std::string::npos) continue;
    std::string value;
    for (size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        value += line[i];
      } else if (line[i + 1] == 'x') {
        value += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        value += line[++i];
      }
    }
    values.insert(value);
  }
  return values;
}

// The run fuzzer finds a command's lines far sooner with its keyword in the
// dictionary.
TEST(KeywordTableTest, FuzzDictionaryHoldsEveryKeyword) {
  const std::set<std::string> values = DictionaryValues(KRESP_FUZZ_RUN_DICT);
  EXPECT_TRUE(values.contains("\x0a====\x0a")) << "the dictionary did not read as one";
  for (const KeywordEntry& entry : Keywords()) {
    EXPECT_TRUE(values.contains(std::string(entry.text)))
        << "fuzz/fuzz_run.dict lacks \"" << entry.text << "\"";
  }
}

}  // namespace

}  // namespace kresp
