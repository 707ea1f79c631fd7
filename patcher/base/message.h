#pragma once

namespace kresp {

// The languages the programs speak. Japanese is their own; English is for
// everyone else (see ChooseLanguage in console.h).
enum class Language { kJapanese, kEnglish };

// One text of messages.h in both languages: the Japanese one in Shift_JIS,
// the English one in ASCII, with the same placeholders.
struct Message {
  const char* ja;
  const char* en;

  const char* In(Language language) const { return language == Language::kEnglish ? en : ja; }
};

}  // namespace kresp
