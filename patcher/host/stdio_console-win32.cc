#include "stdio_console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "utf16.h"

namespace kresp {

namespace {

constexpr UINT kShiftJisCodePage = 932;

// The console that a standard stream (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE)
// shows on, or nullptr when it goes to a file or a pipe.
HANDLE OutputConsole(DWORD stream) {
  HANDLE out = GetStdHandle(stream);
  DWORD mode;
  return GetConsoleMode(out, &mode) ? out : nullptr;
}

std::wstring FromUtf8(const char* bytes, size_t count) {
  const std::u16string wide = Utf8ToUtf16(std::string_view(bytes, count));
  return std::wstring(wide.begin(), wide.end());
}

// Appends the UTF-16 of Shift_JIS bytes, or returns false, having appended
// nothing, when they are not whole characters of code page 932.
bool AppendShiftJis(const char* bytes, int count, std::wstring& out) {
  const int n =
      MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
  if (n == 0) return false;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n));
  MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, bytes, count, out.data() + at, n);
  return true;
}

// A byte that is no character (a lead byte cut off at the end of a quoted
// piece) shows as U+FFFD, not dropped; the bytes after it are read afresh.
std::wstring FromShiftJis(const char* bytes, size_t count) {
  std::wstring out;
  if (AppendShiftJis(bytes, static_cast<int>(count), out)) return out;
  for (size_t i = 0; i < count;) {
    const bool pair = IsDBCSLeadByteEx(kShiftJisCodePage, static_cast<BYTE>(bytes[i])) &&
                      i + 1 < count && AppendShiftJis(bytes + i, 2, out);
    if (pair) {
      i += 2;
    } else {
      if (!AppendShiftJis(bytes + i, 1, out)) out += L'\xFFFD';
      ++i;
    }
  }
  return out;
}

// Line ends are CR LF, as the runtime writes them to files: a console told
// not to return the cursor at a bare line feed would otherwise step down
// without it.
void WriteToConsole(HANDLE console, const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  const wchar_t* rest = lines.data();
  DWORD left = static_cast<DWORD>(lines.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console, rest, left, &written, nullptr) || written == 0) return;
    rest += written;
    left -= written;
  }
}

// A command-line path in the Shift_JIS stream: code page 932 text, with '?'
// for each character that the code page lacks, never a look-alike.
std::string ToShiftJis(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, text.data(), length,
                                    nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), n,
                      "?", nullptr);
  return out;
}

}  // namespace

// On a console the texts go as UTF-16, so that they read the same whatever
// code page the console has; it is neither read nor set. To a file or a
// pipe the runtime writes the Shift_JIS bytes in text mode, with CR LF. The
// language, wherever the output goes, follows the user's display language
// unless KRESP_LANG says otherwise.
StdioConsole::StdioConsole(bool diagnosticsApart) : diagnosticsApart_(diagnosticsApart) {
  interactive = OutputConsole(STD_OUTPUT_HANDLE) != nullptr;
  const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
  const char* choice = std::getenv("KRESP_LANG");
  language = ChooseLanguage(choice == nullptr ? "" : choice, "", japanese ? "ja" : "en");
}

void StdioConsole::Write(const char* bytes, size_t count, TextKind kind, Stream stream) {
  if (count == 0) return;
  const bool toError =
      stream == Stream::kDetails || (diagnosticsApart_ && stream == Stream::kDiagnostics);
  // Results written before a diagnostic stand before it where both are shown.
  if (toError) std::fflush(stdout);
  FILE* file = toError ? stderr : stdout;
  if (HANDLE console = OutputConsole(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
    WriteToConsole(
        console, kind == TextKind::kShiftJis ? FromShiftJis(bytes, count) : FromUtf8(bytes, count));
  } else if (kind == TextKind::kShiftJis) {
    std::fwrite(bytes, 1, count, file);
  } else {
    const std::string text = ToShiftJis(FromUtf8(bytes, count));
    std::fwrite(text.data(), 1, text.size(), file);
  }
}

int StdioConsole::ReadByte() {
  // A question must be on the screen before the program waits for its answer.
  std::fflush(stdout);
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}

}  // namespace kresp
