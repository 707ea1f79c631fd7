#include "stdio_console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "locale_charset.h"
#include "shift_jis.h"

// A terminal shows the locale's encoding; a pipe or a file gets the bytes
// as they are, which programs rely on.
StdioConsole::StdioConsole() {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  utf8Terminal_ = terminal && LocaleIsUtf8();
  language = ChooseLanguage(std::getenv("KRESP_LANG"), terminal, MessagesLocale());
}

void StdioConsole::Write(const char* bytes, size_t count, TextKind kind) {
  // Paths from the command line are in the terminal's encoding already.
  if (utf8Terminal_ && kind == TextKind::kShiftJis) {
    const std::string text = ShiftJisToUtf8(std::string_view(bytes, count));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::fwrite(bytes, 1, count, stdout);
}

int StdioConsole::ReadByte() {
  // A question must be on the screen before the program waits for its answer.
  std::fflush(stdout);
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}
