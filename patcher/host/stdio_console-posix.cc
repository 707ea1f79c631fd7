#include "stdio_console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "locale_charset.h"
#include "shift_jis.h"

namespace kresp {

// The texts come in the encoding of the user's locale, as a terminal shows
// them and as a log in that locale reads: UTF-8 in a UTF-8 locale, else the
// Shift_JIS bytes as they are. Names from the command line are in the
// locale's terms already.
StdioConsole::StdioConsole(bool diagnosticsApart) : diagnosticsApart_(diagnosticsApart) {
  interactive = isatty(STDOUT_FILENO) == 1;
  utf8_ = LocaleIsUtf8();
  const char* choice = std::getenv("KRESP_LANG");
  const char* languages = std::getenv("LANGUAGE");
  language = ChooseLanguage(choice == nullptr ? "" : choice, languages == nullptr ? "" : languages,
                            MessagesLocale());
}

void StdioConsole::Write(const char* bytes, size_t count, TextKind kind, Stream stream) {
  const bool toError =
      stream == Stream::kDetails || (diagnosticsApart_ && stream == Stream::kDiagnostics);
  // Results written before a diagnostic stand before it where both are shown.
  if (toError) std::fflush(stdout);
  FILE* file = toError ? stderr : stdout;
  if (utf8_ && kind == TextKind::kShiftJis) {
    const std::string text = ShiftJisToUtf8(std::string_view(bytes, count));
    std::fwrite(text.data(), 1, text.size(), file);
    return;
  }
  std::fwrite(bytes, 1, count, file);
}

int StdioConsole::ReadByte() {
  // A question must be on the screen before the program waits for its answer.
  std::fflush(stdout);
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}

}  // namespace kresp
