#include "console.h"

#include <cstdio>
#include <cstring>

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

}  // namespace

void Print(Console& console, const Message& format, std::string_view arg, TextKind argKind) {
  WriteFilled(console, Stream::kResults, format.In(console.language), "%s", arg, argKind);
}

void Diagnose(Console& console, const Message& format, std::string_view arg, TextKind argKind) {
  WriteFilled(console, Stream::kDiagnostics, format.In(console.language), "%s", arg, argKind);
}

void Detail(Console& console, const Message& format, std::string_view arg, TextKind argKind) {
  WriteFilled(console, Stream::kDetails, format.In(console.language), "%s", arg, argKind);
}

void Print(Console& console, const Message& format, uint32_t number) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(number));
  WriteFilled(console, Stream::kResults, format.In(console.language), "%06X",
              std::string_view(digits, static_cast<size_t>(n)), TextKind::kShiftJis);
}

void Refuse(Console& console, const Message& context, std::string_view args, const Message& text,
            TextKind argKind) {
  Diagnose(console, context, args, argKind);
  throw PatchError{text};
}

Language ChooseLanguage(const char* choice, bool terminal, std::string_view locale) {
  const std::string_view chosen = choice == nullptr ? "" : choice;
  if (chosen == "ja") return Language::kJapanese;
  if (chosen == "en") return Language::kEnglish;
  if (!terminal) return Language::kJapanese;
  const std::string_view name = locale.substr(0, locale.find_first_of("_.@-"));
  if (name.empty() || name == "ja" || name == "C" || name == "POSIX") return Language::kJapanese;
  return Language::kEnglish;
}

bool AskYesNo(Console& console, bool* ended) {
  for (;;) {
    int first = console.ReadByte();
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
