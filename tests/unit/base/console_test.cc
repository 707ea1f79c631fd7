#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console.h"
#include "memory_console.h"
#include "messages.h"

namespace kresp {

namespace {

size_t Count(std::string_view text, std::string_view piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// Print fills the first placeholder only, so the English text must hold
// the same ones as the Japanese, or a value would be lost or shown raw.
TEST(MessagesTest, EveryEnglishTextHoldsTheJapanesePlaceholdersAndIsAscii) {
  EXPECT_GT(std::size(msg::kAll), 100u);
  for (const Message* message : msg::kAll) {
    const std::string_view ja = message->ja, en = message->en;
    EXPECT_FALSE(en.empty()) << ja;
    EXPECT_EQ(Count(en, "%s"), Count(ja, "%s")) << en;
    EXPECT_EQ(Count(en, "%06X"), Count(ja, "%06X")) << en;
    EXPECT_EQ(Count(en, "%"), Count(ja, "%")) << en;
    EXPECT_EQ(en.back() == '\n', ja.back() == '\n') << en;
    for (char c : en) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << en;
  }
}

struct LanguageCase {
  const char* choice;     // KRESP_LANG
  const char* languages;  // LANGUAGE
  const char* locale;     // LC_ALL, LC_MESSAGES or LANG
  Language expected;
};

TEST(ChooseLanguageTest, KrespLangElseTheLocaleInGettextsOrder) {
  constexpr Language ja = Language::kJapanese, en = Language::kEnglish;
  const LanguageCase cases[] = {
      // KRESP_LANG decides, in any case and spelling.
      {"en", "", "ja_JP.UTF-8", en},
      {"EN", "ja", "ja_JP.UTF-8", en},
      {"en_US", "", "", en},
      {"english", "", "C", en},
      {"fr", "", "ja_JP.UTF-8", en},
      {"ja", "en", "en_US.UTF-8", ja},
      {"JA_jp.utf8", "", "de_DE", ja},
      {"Japanese", "", "", ja},
      {"C", "", "en_US.UTF-8", ja},
      // Else LANGUAGE, unless the locale names no language.
      {"", "en", "ja_JP.UTF-8", en},
      {"", "fr:ja:en", "en_US.UTF-8", ja},
      {"", "de:fr", "ja_JP.UTF-8", en},
      {"", "::en_GB", "ja_JP.UTF-8", en},
      {"", "C", "ja_JP.UTF-8", ja},
      {"", "en", "C.UTF-8", ja},
      {"", "en", "", ja},
      // Else the locale.
      {"", "", "", ja},
      {"", "", "C", ja},
      {"", "", "C.UTF-8", ja},
      {"", "", "POSIX", ja},
      {"", "", "ja_JP.UTF-8", ja},
      {"", "", "ja_JP.SJIS", ja},
      {"", "", "ja", ja},
      {"", "", "en_US.UTF-8", en},
      {"", "", "de_DE@euro", en},
      {"", "", "jam_JM", en},
  };
  for (const LanguageCase& c : cases) {
    EXPECT_EQ(ChooseLanguage(c.choice, c.languages, c.locale), c.expected)
        << "KRESP_LANG=" << c.choice << " LANGUAGE=" << c.languages << " locale " << c.locale;
  }
}

struct AnswerCase {
  const char* name;
  std::string input;
  bool yes;
  std::string unread;  // what the answer leaves for later reads
  int asked;           // how many times the question was printed
};

class AskYesNoTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskYesNoTest, AsksAgainAfterEachOtherAnswer) {
  const AnswerCase& c = GetParam();
  MemoryConsole console(c.input);
  bool ended = false;
  EXPECT_EQ(AskYesNo(console, msg::kHashPreMismatch, &ended), c.yes);
  EXPECT_EQ(console.UnreadInput(), c.unread);
  std::string asked;
  for (int i = 0; i < c.asked; ++i) asked += msg::kHashPreMismatch.ja;
  EXPECT_EQ(console.output, asked);
  // Only the end of input is no answer at all.
  EXPECT_EQ(ended, std::string_view(c.name).starts_with("End"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AskYesNoTest,
    ::testing::Values(
        AnswerCase{"LowerY", "y\nrest", true, "rest", 1}, AnswerCase{"UpperY", "Y\n", true, "", 1},
        AnswerCase{"Yes", "yes\n\n", true, "\n", 1}, AnswerCase{"LowerN", "n\n", false, "", 1},
        AnswerCase{"UpperN", "N\n", false, "", 1}, AnswerCase{"No", "nope\ny\n", false, "y\n", 1},
        AnswerCase{"EmptyLineAsksAgain", "\ny\n", true, "", 2},
        AnswerCase{"LeadingBlankAsksAgain", " y\nn\n", false, "", 2},
        AnswerCase{"OtherWordAsksAgain", "ok\nY\n", true, "", 2},
        AnswerCase{"FullWidthLetterAsksAgain", "\x82\x99\nn\n", false, "", 2},
        AnswerCase{"EndOfInputIsNo", "", false, "", 1},
        AnswerCase{"EndAfterUndecidedLines", "ok\n\n", false, "", 3},
        AnswerCase{"LastLineWithoutLineFeed", "?\ny", true, "", 2},
        // A read takes at most 63 bytes; the rest of a longer line is
        // judged by its own first byte.
        AnswerCase{"SixtyFourthByteStartsNextRead", std::string(63, 'x') + "y\n", true, "", 2},
        AnswerCase{"SixtyThirdByteIsInFirstRead", std::string(62, 'x') + "y\nn\n", false, "", 3},
        AnswerCase{"LongAnswerLeavesItsTail", std::string("y").append(70, 'z').append("\nnext"),
                   true, std::string(8, 'z') + "\nnext", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// What the printing calls below write on a console in language.
void PrintEach(Console& console) {
  Print(console, msg::kErrorOccurred);
  Print(console, msg::kMakeHashCheckValue, 0x00ABCDu);
  Diagnose(console, msg::kErrorText, msg::kErrorOccurred);
  Diagnose(console, msg::kDetailLine, "12");
  Detail(console, msg::kDetailLine, "7");
}

std::string Filled(const Message& format, Language language, std::string_view placeholder,
                   std::string_view value) {
  std::string text = format.In(language);
  const size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// A twin gets every text its console gets, in its own language and stream,
// while the console's own output stays what it is without one.
TEST(ConsoleTwinTest, GetsEveryPrintedTextInItsOwnLanguage) {
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    MemoryConsole alone;
    alone.language = language;
    PrintEach(alone);

    MemoryConsole console, english;
    console.language = language;
    english.language = Language::kEnglish;
    console.twin = &english;
    PrintEach(console);

    const auto expected = [](Language in) {
      return std::pair(Filled(msg::kErrorOccurred, in, "", "") +
                           Filled(msg::kMakeHashCheckValue, in, "%06X", "00ABCD") +
                           Filled(msg::kErrorText, in, "%s", msg::kErrorOccurred.In(in)) +
                           Filled(msg::kDetailLine, in, "%s", "12"),
                       Filled(msg::kDetailLine, in, "%s", "7"));
    };
    EXPECT_EQ(std::pair(alone.output, alone.details), expected(language));
    EXPECT_EQ(std::pair(console.output, console.details), expected(language));
    EXPECT_EQ(std::pair(english.output, english.details), expected(Language::kEnglish));
  }
}

// A read past the input marks where the output stood; what is printed after
// it means the program wanted an answer that never came.
TEST(MemoryConsoleTest, ReadsItsInputThenTheEndAndNotesAnUnansweredQuestion) {
  struct {
    const char* name;
    std::string input;
    std::string before;  // results printed before the reads
    int reads;
    std::string after;  // diagnostics printed after them
    std::string unread;
    long unansweredAt;
  } cases[] = {
      {"AllReadNothingAfter", "y\n", "ask", 2, "", "", -1},
      {"InputLeft", "y\nn\n", "ask", 2, "more", "n\n", -1},
      {"EndThenNothingPrinted", "y\n", "ask", 3, "", "", -1},
      {"EndThenPrinted", "y\n", "ask", 3, "again", "", 3},
      {"NoInputAtAll", "", "", 1, "x", "", 0},
  };
  for (const auto& c : cases) {
    MemoryConsole console(c.input);
    console.Write(c.before.data(), c.before.size(), TextKind::kShiftJis, Stream::kResults);
    std::string read;
    for (int i = 0; i < c.reads; ++i) {
      const int byte = console.ReadByte();
      if (byte >= 0) read += static_cast<char>(byte);
    }
    console.Write(c.after.data(), c.after.size(), TextKind::kShiftJis, Stream::kDiagnostics);
    EXPECT_EQ(read + console.UnreadInput(), c.input) << c.name;
    EXPECT_EQ(console.UnreadInput(), c.unread) << c.name;
    EXPECT_EQ(console.output, c.before + c.after) << c.name;
    EXPECT_EQ(console.UnansweredAt(), c.unansweredAt) << c.name;
  }
}

}  // namespace

}  // namespace kresp
