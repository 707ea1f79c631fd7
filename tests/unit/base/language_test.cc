/*
 * Checks the texts shown to the user in their two languages, and the choice between them. One test
 * walks the whole message table and holds each English text against its Japanese partner, and one
 * puts a table of settings, terminal flags and locales through ChooseLanguage. The last runs
 * KrespMain on a console that records its output and an empty store in memory, and compares the
 * complete output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "console.h"
#include "fake_console.h"
#include "kresp_main.h"
#include "memory_file_system.h"
#include "messages.h"

namespace kresp {

namespace {

// The search goes on one byte after each match, so overlapping matches count too: "%%" holds two
// of "%".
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
    // A bare "%" also counts placeholders of other forms than the two above, so one that stands in
    // a single language shows up here.
    EXPECT_EQ(Count(en, "%"), Count(ja, "%")) << en;
    EXPECT_EQ(en.back() == '\n', ja.back() == '\n') << en;
    // Where char is signed, a byte from 0x80 up is negative and would pass the comparison without
    // the cast.
    for (char c : en) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << en;
  }
}

struct LanguageCase {
  const char* choice;
  bool terminal;
  const char* locale;
  Language expected;
};

TEST(ChooseLanguageTest, KrespLangDecidesElseATerminalsLocaleElseJapanese) {
  constexpr Language ja = Language::kJapanese, en = Language::kEnglish;
  // A null choice means unset, and "" or an unknown "fr" counts as no choice. "jam_JM" gives
  // English although it starts with "ja": the language part of the locale has to match as a whole.
  const LanguageCase cases[] = {
      {"en", false, "", en},
      {"en", true, "ja_JP.UTF-8", en},
      {"ja", true, "en_US.UTF-8", ja},
      {"ja", false, "de_DE", ja},
      {nullptr, false, "en_US.UTF-8", ja},
      {"", false, "fr_FR.UTF-8", ja},
      {"fr", false, "en", ja},
      {nullptr, true, "", ja},
      {nullptr, true, "C", ja},
      {nullptr, true, "C.UTF-8", ja},
      {nullptr, true, "POSIX", ja},
      {nullptr, true, "ja_JP.UTF-8", ja},
      {nullptr, true, "ja_JP.eucJP", ja},
      {nullptr, true, "ja", ja},
      {nullptr, true, "en_US.UTF-8", en},
      {nullptr, true, "de_DE@euro", en},
      {nullptr, true, "en", en},
      {"fr", true, "fr_FR.UTF-8", en},
      {nullptr, true, "jam_JM", en},
  };
  for (const LanguageCase& c : cases) {
    // Streaming a null const char* is undefined, so an unset choice gets a text of its own.
    EXPECT_EQ(ChooseLanguage(c.choice, c.terminal, c.locale), c.expected)
        << (c.choice ? c.choice : "(unset)") << " " << c.terminal << " " << c.locale;
  }
}

// A refusal and the error report of a whole run, in English, with the value
// in its place.
TEST(LanguageTest, AnEnglishConsoleGetsTheEnglishTextsOfARun) {
  FakeConsole console;
  console.language = Language::kEnglish;
  MemoryFileSystem files;
  const char* argv[] = {"kresp", "none.bin", "s.kresp", "o.bin"};
  EXPECT_EQ(KrespMain(console, files, 4, argv), kExitFailed);
  EXPECT_EQ(console.output, std::string(msg::kBanner.en) + "Cannot open none.bin\n" +
                                msg::kErrorOccurred.en + msg::kTargetCannotOpen.en + "\n" +
                                msg::kPressEnter.en);
}

}  // namespace

}  // namespace kresp
