#include "stdio_console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "locale_charset.h"
#include "shift_jis.h"

namespace kresp {

// A terminal shows the locale's encoding; a pipe or a file gets the bytes
// as they are, which programs rely on.
StdioConsole::StdioConsole(bool diagnosticsApart) : diagnosticsApart_(diagnosticsApart) {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  const bool utf8 = LocaleIsUtf8();
  utf8Terminal_[0] = terminal && utf8;
  utf8Terminal_[1] = isatty(STDERR_FILENO) == 1 && utf8;
  language = ChooseLanguage(std::getenv("KRESP_LANG"), terminal, MessagesLocale());
}

void StdioConsole::Write(const char* bytes, size_t count, TextKind kind, Stream stream) {
  const bool toError =
      stream == Stream::kDetails || (diagnosticsApart_ && stream == Stream::kDiagnostics);
  // Results written before a diagnostic stand before it where both are shown.
  if (toError) std::fflush(stdout);
  FILE* file = toError ? stderr : stdout;
  // Paths from the command line are in the terminal's encoding already.
  if (utf8Terminal_[toError ? 1 : 0] && kind == TextKind::kShiftJis) {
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
