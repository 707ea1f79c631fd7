/*
 * Checks the conversions between UTF-16 and UTF-8 with two tables of cases. The first runs each
 * pair in both directions, so ill-formed UTF-16 must survive the trip too. The second feeds broken
 * UTF-8 to Utf8ToUtf16 alone and expects replacement characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "utf16.h"

namespace kresp {

namespace {

// Names that go through the command line's UTF-8 and back to the wide API.
struct RoundTripCase {
  // Becomes the test's name suffix, so it must be unique within the table and hold only characters
  // googletest accepts.
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class Utf16RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(Utf16RoundTripTest, ConvertsBothWays) {
  EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// An unpaired surrogate is encoded like any other three-byte value: 0xD83D gives ED A0 BD. The "b"
// after it is a separate literal because \xbd would otherwise take it in as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, Utf16RoundTripTest,
    ::testing::Values(
        RoundTripCase{"Empty", u"", ""},
        RoundTripCase{"Ascii", u"C:\\roms\\game 1.nes", "C:\\roms\\game 1.nes"},
        RoundTripCase{"TwoBytes", u"Caf\u00e9", "Caf\xc3\xa9"},
        RoundTripCase{"Japanese", u"\u30ed\u30c3\u30af/\u30bd.nes",
                      "\xe3\x83\xad\xe3\x83\x83\xe3\x82\xaf/\xe3\x82\xbd.nes"},
        RoundTripCase{"Hangul", u"\ud55c", "\xed\x95\x9c"},
        RoundTripCase{"LastOfThreeBytes", u"\uffff", "\xef\xbf\xbf"},
        RoundTripCase{"SurrogatePair", u"\U0001F600\U0010FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        RoundTripCase{"LoneHighSurrogate", std::u16string{u'a', char16_t(0xD83D), u'b'},
                      "a\xed\xa0\xbd"
                      "b"},
        RoundTripCase{"LoneLowSurrogate", std::u16string{char16_t(0xDE00)}, "\xed\xb8\x80"},
        RoundTripCase{"HighSurrogateAtEnd", std::u16string{u'x', char16_t(0xDBFF)},
                      "x\xed\xaf\xbf"},
        RoundTripCase{"LowThenHigh", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                      "\xed\xb0\x80\xed\xa0\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tested one way only, since U+FFFD encodes as EF BF BD and cannot give the bad bytes back.
struct MalformedCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Utf8MalformedTest, MarksEachBadByte) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// A rejected sequence yields one U+FFFD per byte, not one in total: F4 90 80 80 would be 0x110000,
// just past the last code point, and gives four. Valid ASCII after a bad byte is kept, as 5C is
// after 83.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8MalformedTest,
    ::testing::Values(MalformedCase{"LoneContinuation", "a\x80z", u"a\ufffdz"},
                      MalformedCase{"ShiftJis", "\x83\x5c", u"\ufffd\\"},
                      MalformedCase{"CutShort", "\xe3\x83", u"\ufffd\ufffd"},
                      MalformedCase{"CutByAscii", "\xe3\x83z", u"\ufffd\ufffdz"},
                      MalformedCase{"OverlongSlash", "\xc0\xaf", u"\ufffd\ufffd"},
                      MalformedCase{"OverlongThreeBytes", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
                      MalformedCase{"BeyondUnicode", "\xf4\x90\x80\x80",
                                    u"\ufffd\ufffd\ufffd\ufffd"},
                      MalformedCase{"NoSuchLead", "\xff\xfe", u"\ufffd\ufffd"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kresp
