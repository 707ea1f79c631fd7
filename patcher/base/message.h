#pragma once

namespace kresp {

// The languages the programs speak. Japanese is their own; English is for
// everyone else (see ChooseLanguage in console.h).
enum class Language { kJapanese, kEnglish };

// Every message's id (messages.h), named as the message is in messages.txt.
enum class MessageId : int;

// One text of messages.h in both languages: the Japanese one in Shift_JIS,
// the English one in ASCII, with the same placeholders. id and name stay
// when a text is reworded, so callers tell messages apart by them.
struct Message {
  const char* ja;
  const char* en;
  MessageId id;
  const char* name;

  const char* In(Language language) const { return language == Language::kEnglish ? en : ja; }
};

}  // namespace kresp
