#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "messages.h"
#include "shift_jis.h"

namespace kresp {

namespace {

// A character and its Shift_JIS bytes, both ways.
struct KnownCharacter {
  const char* name;
  std::string shiftJis;
  std::string utf8;
};

class KnownCharacterTest : public ::testing::TestWithParam<KnownCharacter> {};

TEST_P(KnownCharacterTest, ConvertsBothWays) {
  EXPECT_EQ(ShiftJisToUtf8(GetParam().shiftJis), GetParam().utf8);
  std::string utf8;
  ASSERT_TRUE(ShiftJisToUtf8(GetParam().shiftJis, utf8));
  EXPECT_EQ(utf8, GetParam().utf8);
  std::string shiftJis;
  ASSERT_TRUE(Utf8ToShiftJis(GetParam().utf8, shiftJis));
  EXPECT_EQ(shiftJis, GetParam().shiftJis);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage932, KnownCharacterTest,
    ::testing::Values(
        KnownCharacter{"AsciiLettersDigitsControls", "Az09\t\r\n\x7f", "Az09\t\r\n\x7f"},
        // Code page 932 keeps 0x5C and 0x7E ASCII, where plain Shift_JIS has yen and overline.
        KnownCharacter{"BackslashAndTilde", "\\~", "\\~"},
        KnownCharacter{"HalfWidthKatakana", "\xa1\xb1\xdf", "\xef\xbd\xa1\xef\xbd\xb1\xef\xbe\x9f"},
        KnownCharacter{"HiraganaKatakanaKanji", "\x82\xa0\x83\x41\x8a\xbf",
                       "\xe3\x81\x82\xe3\x82\xa2\xe6\xbc\xa2"},
        // Trail bytes 0x5C and 0x7C belong to their character, not ASCII.
        KnownCharacter{"BackslashAsTrailByte", "\x95\x5c\x83\x5c\x81\x7c",
                       "\xe8\xa1\xa8\xe3\x82\xbd\xef\xbc\x8d"},
        // The Microsoft choices: full-width tilde, parallel, not sign.
        KnownCharacter{"MicrosoftRowOne", "\x81\x60\x81\x61\x81\xca",
                       "\xef\xbd\x9e\xe2\x88\xa5\xef\xbf\xa2"},
        KnownCharacter{"NecRow13", "\x87\x40\x87\x54\x87\x82",
                       "\xe2\x91\xa0\xe2\x85\xa0\xe2\x84\x96"},
        KnownCharacter{"IbmExtension", "\xfa\x40\xfa\x5c\xfc\x4b",
                       "\xe2\x85\xb0\xe7\xba\x8a\xe9\xbb\x91"},
        KnownCharacter{"FullWidthSigns", "\x81\x9a\x81\xa0\x81\xa1",
                       "\xe2\x98\x85\xe2\x96\xa1\xe2\x96\xa0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that name one character twice: they read as it, and it is written
// in its one preferred form.
struct DuplicateCase {
  const char* name;
  std::string shiftJis;
  std::string utf8;
  std::string preferred;
};

class DuplicateTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateTest, ReadsAsTheCharacterAndWritesThePreferredForm) {
  EXPECT_EQ(ShiftJisToUtf8(GetParam().shiftJis), GetParam().utf8);
  std::string shiftJis;
  ASSERT_TRUE(Utf8ToShiftJis(GetParam().utf8, shiftJis));
  EXPECT_EQ(shiftJis, GetParam().preferred);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage932, DuplicateTest,
    ::testing::Values(
        // NEC's selection of IBM characters is written in IBM's rows.
        DuplicateCase{"NecSelectedIbmKanji", "\xed\x40", "\xe7\xba\x8a", "\xfa\x5c"},
        DuplicateCase{"NecSelectedIbmSmallRoman", "\xee\xef", "\xe2\x85\xb0", "\xfa\x40"},
        // NEC's row 13 repeats some mathematical signs of row 2.
        DuplicateCase{"NecRow13Intersection", "\x87\x9b", "\xe2\x88\xa9", "\x81\xbf"},
        DuplicateCase{"NecRow13NearlyEqual", "\x87\x90", "\xe2\x89\x92", "\x81\xe0"},
        // IBM's not sign repeats row 1's.
        DuplicateCase{"IbmNotSign", "\xfa\x54", "\xef\xbf\xa2", "\x81\xca"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShiftJisToUtf8Test, ShowsBytesThatAreNoCharacterEscapedAndReadsOnAfterThem) {
  // Unused single bytes.
  EXPECT_EQ(ShiftJisToUtf8("a\x80"
                           "b\xa0\xfd\xfe\xff"),
            "a\\x80b\\xA0\\xFD\\xFE\\xFF");
  // A lead byte at the end, and one before a byte that is no trail byte.
  EXPECT_EQ(ShiftJisToUtf8("x\x82"), "x\\x82");
  EXPECT_EQ(ShiftJisToUtf8("\x82\x0a\x82"
                           "\x7f"),
            "\\x82\n\\x82\x7f");
  // A pair in a row that holds no characters: the trail byte reads as ASCII.
  EXPECT_EQ(ShiftJisToUtf8("\x85\x40"
                           "A"),
            "\\x85@A");
  // A backslash of the text stays one.
  EXPECT_EQ(ShiftJisToUtf8("\\x41"), "\\x41");
}

TEST(ShiftJisToUtf8Test, AllOrNothingFailsOnAByteThatIsNoCharacter) {
  for (const std::string text : {"a\x80", "x\x82", "\x85\x40", "\xa0", "\xff"}) {
    std::string utf8 = "untouched";
    EXPECT_FALSE(ShiftJisToUtf8(text, utf8)) << testing::PrintToString(text);
    EXPECT_EQ(utf8, "untouched");
  }
}

// Every byte and pair that is a character reads as one character, which is
// written back to bytes that read as the same character.
TEST(ShiftJisTest, EveryCharacterSurvivesARoundTrip) {
  int characters = 0;
  auto check = [&](const std::string& bytes) {
    const std::string utf8 = ShiftJisToUtf8(bytes);
    if (utf8.find("\\x") != std::string::npos) return;
    ++characters;
    std::string back;
    ASSERT_TRUE(Utf8ToShiftJis(utf8, back)) << testing::PrintToString(bytes);
    EXPECT_EQ(ShiftJisToUtf8(back), utf8) << testing::PrintToString(bytes);
    if (bytes.size() == 2) {
      EXPECT_EQ(back.size(), 2u) << testing::PrintToString(bytes);
    }
  };
  for (int byte = 0; byte < 0x100; ++byte) {
    if (!IsShiftJisLeadByte(static_cast<unsigned char>(byte))) check(std::string(1, char(byte)));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsShiftJisLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) check({char(lead), char(trail)});
  }
  // ASCII, 63 half-width katakana, 7724 pairs with characters, 1880 for the user's own.
  EXPECT_EQ(characters, 128 + 63 + 7724 + 1880);
}

TEST(Utf8ToShiftJisTest, WritesCharactersThatCodePage932OnlyWrites) {
  std::string shiftJis;
  // Wave dash, double vertical line, yen sign and overline, as UTF-8 text
  // from elsewhere has them.
  ASSERT_TRUE(Utf8ToShiftJis("\xe3\x80\x9c\xe2\x80\x96\xc2\xa5\xe2\x80\xbe", shiftJis));
  EXPECT_EQ(shiftJis, "\x81\x60\x81\x61\\~");
}

TEST(Utf8ToShiftJisTest, FailsOnWhatCodePage932CannotHoldOrIsNoUtf8) {
  for (const std::string text : {"caf\xc3\xa9", "\xf0\x9f\x98\x80", "\xe2\x82\xac", "a\xc3",
                                 "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
    std::string shiftJis = "untouched";
    EXPECT_FALSE(Utf8ToShiftJis(text, shiftJis)) << testing::PrintToString(text);
    EXPECT_EQ(shiftJis, "untouched");
  }
}

TEST(Utf8ToShiftJisLenientTest, ShowsWhatCodePage932LacksAndKeepsTheRest) {
  EXPECT_EQ(Utf8ToShiftJisLenient("caf\xc3\xa9/\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.nes"),
            "caf\\u{E9}/\x83\x51\x81\x5b\x83\x80.nes");
  EXPECT_EQ(Utf8ToShiftJisLenient("\xf0\x9f\x98\x80!"), "\\u{1F600}!");
  EXPECT_EQ(Utf8ToShiftJisLenient("a\xff\xc3"), "a\\xFF\\xC3");
}

// The texts the build turned into Shift_JIS read back as they were written.
TEST(ShiftJisTest, TheProjectsMessagesConvertBothWays) {
  EXPECT_EQ(ShiftJisToUtf8(msg::kBanner.ja),
            "■□■□■□■□■□■□\n□独自形式パッチソフト■\n■□■□■□■□■□■□\n");
  EXPECT_EQ(ShiftJisToUtf8(msg::kHashPreMismatch.ja),
            "対象ファイルがパッチ製作者の意図と異なるようです。\n続けますか？(Y/N)\n");
  EXPECT_EQ(ShiftJisToUtf8(msg::kComment.ja), "コメント：%s\n");
  EXPECT_EQ(ShiftJisToUtf8(msg::kHexLineContext.ja), "\\%s\n");

  std::ifstream messages(KRESP_MESSAGES_TXT);
  ASSERT_TRUE(messages) << KRESP_MESSAGES_TXT;
  int texts = 0;
  for (std::string line; std::getline(messages, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string text = line.substr(line.find(' ') + 1);
    std::string shiftJis;
    ASSERT_TRUE(Utf8ToShiftJis(text, shiftJis)) << line;
    EXPECT_EQ(ShiftJisToUtf8(shiftJis), text) << line;
    ++texts;
  }
  EXPECT_GT(texts, 50);
}

}  // namespace

}  // namespace kresp
