#include "console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "patch_error.h"

void StdioConsole::Write(const char* bytes, size_t count) { std::fwrite(bytes, 1, count, stdout); }

int StdioConsole::ReadByte() {
  // A question must be on the screen before the program waits for its answer.
  std::fflush(stdout);
  int c = std::getchar();
  return c == EOF ? -1 : c;
}

namespace {

// One answer line of at most this many bytes is judged at a time.
constexpr int kAnswerBytes = 63;

void WriteFilled(Console& console, const char* format, const char* placeholder,
                 std::string_view value) {
  const char* at = std::strstr(format, placeholder);
  if (at == nullptr) {
    console.Write(format, std::strlen(format));
    return;
  }
  console.Write(format, static_cast<size_t>(at - format));
  console.Write(value.data(), value.size());
  const char* rest = at + std::strlen(placeholder);
  console.Write(rest, std::strlen(rest));
}

}  // namespace

void Print(Console& console, const char* format, std::string_view arg) {
  WriteFilled(console, format, "%s", arg);
}

void Print(Console& console, const char* format, uint32_t number) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(number));
  WriteFilled(console, format, "%06X", std::string_view(digits, static_cast<size_t>(n)));
}

void Refuse(Console& console, const char* context, std::string_view args, const char* text) {
  Print(console, context, args);
  throw PatchError{text};
}

bool AskYesNo(Console& console) {
  for (;;) {
    int first = console.ReadByte();
    if (first < 0) return false;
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
