#include "stdio_console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

// Two habits of C runtimes can garble Shift_JIS texts on their way to a
// console (Wine's runtime has both): in text mode they turn the bytes into
// UTF-16 by their own locale, which in the "C" locale reads each byte as a
// character of its own; and unbuffered, they write one byte at a time, which
// parts the two bytes of a character. Raw mode and a buffer, flushed before
// each read of standard input and at the exit, hand the console whole texts
// to show by its own code page; it starts a new line at a bare line feed.
// Output to a file or a pipe is left as it is, in text mode with CR LF.
StdioConsole::StdioConsole() {
  DWORD mode;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  }
}

void StdioConsole::Write(const char* bytes, size_t count, TextKind) {
  std::fwrite(bytes, 1, count, stdout);
}

int StdioConsole::ReadByte() {
  // A question must be on the screen before the program waits for its answer.
  std::fflush(stdout);
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}
