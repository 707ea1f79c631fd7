#include "console.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "patch_error.h"

namespace kresp {

namespace {

// One answer line of at most this many bytes is judged at a time.
constexpr int kAnswerBytes = 63;

void WriteFilled(Console& console, Stream stream, const char* format, const char* placeholder,
                 std::string_view value, TextKind valueKind) {
  const char* at = std::strstr(format, placeholder);
  if (at == nullptr) {
    console.Write(format, std::strlen(format), TextKind::kShiftJis, stream);
    return;
  }
  console.Write(format, static_cast<size_t>(at - format), TextKind::kShiftJis, stream);
  console.Write(value.data(), value.size(), valueKind, stream);
  const char* rest = at + std::strlen(placeholder);
  console.Write(rest, std::strlen(rest), TextKind::kShiftJis, stream);
}

// Writes format, filled, on the console and on its twin, each in its own
// language; value gives the filling for a language.
template <typename Value>
void WriteBoth(Console& console, Stream stream, const Message& format, const char* placeholder,
               Value value, TextKind valueKind) {
  WriteFilled(console, stream, format.In(console.language), placeholder, value(console.language),
              valueKind);
  if (console.twin != nullptr) {
    WriteFilled(*console.twin, stream, format.In(console.twin->language), placeholder,
                value(console.twin->language), valueKind);
  }
}

}  // namespace

void Print(Console& console, const Message& format, std::string_view arg, TextKind argKind) {
  WriteBoth(
      console, Stream::kResults, format, "%s", [&](Language) { return arg; }, argKind);
}

void Diagnose(Console& console, const Message& format, std::string_view arg, TextKind argKind) {
  WriteBoth(
      console, Stream::kDiagnostics, format, "%s", [&](Language) { return arg; }, argKind);
}

void Diagnose(Console& console, const Message& format, const Message& text) {
  WriteBoth(
      console, Stream::kDiagnostics, format, "%s",
      [&](Language language) { return std::string_view(text.In(language)); }, TextKind::kShiftJis);
}

void Detail(Console& console, const Message& format, std::string_view arg, TextKind argKind) {
  WriteBoth(
      console, Stream::kDetails, format, "%s", [&](Language) { return arg; }, argKind);
}

void Print(Console& console, const Message& format, uint32_t number) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(number));
  const std::string_view text(digits, static_cast<size_t>(n));
  WriteBoth(
      console, Stream::kResults, format, "%06X", [&](Language) { return text; },
      TextKind::kShiftJis);
}

void Refuse(Console& console, const Message& context, std::string_view args, const Message& text,
            TextKind argKind) {
  Diagnose(console, context, args, argKind);
  throw PatchError{text};
}

namespace {

enum class Speaks { kNoLanguage, kJapanese, kEnglish, kOther };

// What a language or locale name such as "ja_JP.UTF-8", "EN", "english",
// "C.UTF-8" or "de_DE@euro" is in, by its language part, in any case.
Speaks LanguageOfName(std::string_view name) {
  std::string language(name.substr(0, name.find_first_of("_.@-")));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (language.empty() || language == "c" || language == "posix") return Speaks::kNoLanguage;
  if (language == "ja" || language == "japanese") return Speaks::kJapanese;
  if (language == "en" || language == "english") return Speaks::kEnglish;
  return Speaks::kOther;
}

Language LanguageOf(Speaks speaks) {
  return speaks == Speaks::kNoLanguage || speaks == Speaks::kJapanese ? Language::kJapanese
                                                                      : Language::kEnglish;
}

}  // namespace

Language ChooseLanguage(std::string_view choice, std::string_view languages,
                        std::string_view locale) {
  if (!choice.empty()) return LanguageOf(LanguageOfName(choice));
  const Speaks byLocale = LanguageOfName(locale);
  if (byLocale == Speaks::kNoLanguage) return Language::kJapanese;
  // The first entry that we have texts in decides; a list of languages that
  // we lack gets English.
  bool wantsOther = false;
  while (!languages.empty()) {
    const size_t colon = languages.find(':');
    const Speaks speaks = LanguageOfName(languages.substr(0, colon));
    if (speaks == Speaks::kJapanese || speaks == Speaks::kEnglish) return LanguageOf(speaks);
    wantsOther = wantsOther || speaks == Speaks::kOther;
    languages = colon == std::string_view::npos ? std::string_view() : languages.substr(colon + 1);
  }
  return wantsOther ? Language::kEnglish : LanguageOf(byLocale);
}

bool AskYesNo(Console& console, const Message& question, bool* ended) {
  for (;;) {
    Print(console, question);
    const int first = console.ReadByte();
    if (first < 0) {
      if (ended != nullptr) *ended = true;
      return false;
    }
    // The rest of the line, up to the read's limit, is taken and not looked at.
    int c = first;
    for (int taken = 1; c != '\n' && taken < kAnswerBytes; ++taken) {
      c = console.ReadByte();
      if (c < 0) break;
    }
    if (first == 'y' || first == 'Y') return true;
    if (first == 'n' || first == 'N') return false;
  }
}

}  // namespace kresp
