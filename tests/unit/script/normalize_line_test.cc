/*
 * Checks the in-place rewriting of a script line by NormalizeLine: capitals are lowered, a run of
 * blanks and tabs becomes one blank, and a run at the end is cut. A byte with its high bit set
 * shields itself and the byte after it from this, as the first half of a two-byte character would.
 * Table rows go through Normalized, which hands back the text up to the new NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "line_reader.h"

namespace kresp {

namespace {

// For \x82 followed by AB, the A is kept as the second byte and only the B is lowered. For a\x82
// and three blanks, the first blank belongs to \x82 and stays, while the other two are a trailing
// run and go.
struct NormalizeCase {
  const char* name;
  std::string line;
  std::string expected;
};

std::string Normalized(std::string line) {
  NormalizeLine(line.data());
  // Built anew from the C string, since the std::string keeps its old size: "x \t " becomes x and
  // a NUL but would still count four bytes.
  return line.c_str();
}

class NormalizeLineTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeLineTest, GivesNormalForm) {
  EXPECT_EQ(Normalized(GetParam().line), GetParam().expected);
}

// String pieces are split after each \x escape so that a following letter
// or digit is not read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, NormalizeLineTest,
    ::testing::Values(NormalizeCase{"Empty", "", ""},
                      NormalizeCase{"InnerRunsOfBlanksAndTabs", "a  b\t\tc \t d\te", "a b c d e"},
                      NormalizeCase{"LeadingRunKeptAsOneBlank", "\t \tx", " x"},
                      NormalizeCase{"TrailingRunCut", "x \t ", "x"},
                      NormalizeCase{"OnlyBlanksAndTabs", " \t  \t", ""},
                      NormalizeCase{"CapitalsLowered", "AZaz@[`{09", "azaz@[`{09"},
                      NormalizeCase{"CommandExample", "  \\COPY\t10   20 30  ", " \\copy 10 20 30"},
                      NormalizeCase{"CapitalAfterHighBitKept",
                                    "\x82"
                                    "AB",
                                    "\x82"
                                    "Ab"},
                      NormalizeCase{"BlankAfterHighBitKept",
                                    "a\x82"
                                    "  B",
                                    "a\x82"
                                    "  b"},
                      NormalizeCase{"TabAfterHighBitKeptAtEnd", "a\x82\t", "a\x82\t"},
                      NormalizeCase{"BlankAfterHighBitKeptAtEnd", "a\x82 ", "a\x82 "},
                      NormalizeCase{"RunAfterHighBitCutToItsOwnBlank", "a\x82   ", "a\x82 "},
                      NormalizeCase{"TwoByteCharacterThenTrailingRun", "\x82\xa0 \t", "\x82\xa0"},
                      NormalizeCase{"RunBeforeTwoByteCharacter",
                                    "A \t \x83"
                                    "X"
                                    "Y",
                                    "a \x83"
                                    "Xy"},
                      NormalizeCase{"HalfWidthKatakanaSkipsNextByte",
                                    "\xb1"
                                    "A",
                                    "\xb1"
                                    "A"},
                      NormalizeCase{"LoneTrailingHighBitByte", "AB \x82", "ab \x82"},
                      NormalizeCase{"BackslashTrailByteIsData", "\x95\\ X", "\x95\\ x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kresp
