/*
 * Checks how ScanHex and ScanWord take arguments from a command's text. Both work on a cursor that
 * a success moves just past what was read and a failure leaves alone, so the tests look at cursor
 * and result together. Tables of HexCase rows feed one ScanHex body, with the width unlimited or
 * two; plain tests cover consecutive calls and words.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "arguments.h"
#include "test_support.h"

namespace kresp {

namespace {

struct HexCase {
  const char* text;
  int width;
  bool ok;
  int32_t value;
  int consumed;  // characters ScanHex moves past
};

class ScanHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ScanHexTest, ReadsLikePercentX) {
  const HexCase& c = GetParam();
  const char* p = c.text;
  // No row expects 0x5A5A, so a store made by a failed conversion would show.
  int32_t value = 0x5A5A;
  EXPECT_EQ(ScanHex(p, value, c.width), c.ok);
  if (c.ok) {
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(p - c.text, c.consumed);
  } else {
    EXPECT_EQ(value, 0x5A5A) << "a failed conversion stores nothing";
    EXPECT_EQ(p, c.text) << "a failed conversion moves nothing";
  }
}

// Width 0 sets no limit. Digits beyond eight push the highest ones out: 123456789 leaves
// 0x23456789 with nine characters consumed. A 0x prefix without a digit fails whole, though 0g
// reads its 0.
INSTANTIATE_TEST_SUITE_P(
    Unlimited, ScanHexTest,
    ::testing::Values(HexCase{"1f", 0, true, 0x1F, 2}, HexCase{"AbC", 0, true, 0xABC, 3},
                      HexCase{" \t+10", 0, true, 0x10, 5}, HexCase{"0x10", 0, true, 0x10, 4},
                      HexCase{"0X10", 0, true, 0x10, 4}, HexCase{"-0x10", 0, true, -0x10, 5},
                      HexCase{"-1", 0, true, -1, 2}, HexCase{"ffffffff", 0, true, -1, 8},
                      HexCase{"80000000", 0, true, INT32_MIN, 8},
                      HexCase{"123456789", 0, true, 0x23456789, 9},
                      HexCase{"1ffffffff", 0, true, -1, 9}, HexCase{"10,20", 0, true, 0x10, 2},
                      HexCase{"0g", 0, true, 0, 1}, HexCase{"", 0, false, 0, 0},
                      HexCase{"  ", 0, false, 0, 0}, HexCase{"zz", 0, false, 0, 0},
                      HexCase{"-", 0, false, 0, 0}, HexCase{"+ 1", 0, false, 0, 0},
                      HexCase{"0x", 0, false, 0, 0}, HexCase{"-0xg", 0, false, 0, 0},
                      HexCase{",1", 0, false, 0, 0}),
    [](const auto& info) { return CaseName(info.index, info.param.text); });

// The width of "%02X" counts sign and prefix but not the white space before.
INSTANTIATE_TEST_SUITE_P(
    WidthTwo, ScanHexTest,
    ::testing::Values(HexCase{"0a1b", 2, true, 0x0A, 2}, HexCase{" 1b", 2, true, 0x1B, 3},
                      HexCase{"1", 2, true, 1, 1}, HexCase{"0g", 2, true, 0, 1},
                      HexCase{"-1f", 2, true, -1, 2}, HexCase{"ff", 2, true, 0xFF, 2},
                      HexCase{"0x1", 2, false, 0, 0}, HexCase{"g1", 2, false, 0, 0},
                      HexCase{"-", 2, false, 0, 0}),
    [](const auto& info) { return CaseName(info.index, info.param.text); });

TEST(ScanHexTest, ReadsSuccessiveNumbers) {
  const char* p = "10 -2\t0x3 rest";
  int32_t a = 0, b = 0, c = 0, d = 0;
  EXPECT_TRUE(ScanHex(p, a));
  EXPECT_TRUE(ScanHex(p, b));
  EXPECT_TRUE(ScanHex(p, c));
  // The r after the blank is no hex digit, so the call fails and the cursor stays before the
  // blank, not at the r.
  EXPECT_FALSE(ScanHex(p, d));
  EXPECT_EQ(a, 0x10);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 3);
  EXPECT_STREQ(p, " rest");
}

TEST(ScanWordTest, TakesBytesUpToWhiteSpace) {
  const char* p = " \tpatch.bin 10 -1";
  std::string_view word;
  ASSERT_TRUE(ScanWord(p, word));
  EXPECT_EQ(word, "patch.bin");
  EXPECT_STREQ(p, " 10 -1");

  // High bytes and a backslash are part of the word; the tab is what ends it.
  const char* high = "\x83\x70\\x\ty";
  ASSERT_TRUE(ScanWord(high, word));
  EXPECT_EQ(word, "\x83\x70\\x");
}

TEST(ScanWordTest, FailsWithoutAWord) {
  for (const char* text : {"", " \t "}) {
    const char* p = text;
    // Neither word nor cursor may change, even where blanks had to be passed to look for a word.
    std::string_view word = "unchanged";
    EXPECT_FALSE(ScanWord(p, word)) << '"' << text << '"';
    EXPECT_EQ(word, "unchanged");
    EXPECT_EQ(p, text);
  }
}

}  // namespace

}  // namespace kresp
