#include "stdio_console.h"

#include <cstdio>

StdioConsole::StdioConsole() = default;

void StdioConsole::Write(const char* bytes, size_t count, TextKind) {
  std::fwrite(bytes, 1, count, stdout);
}

int StdioConsole::ReadByte() {
  // A question must be on the screen before the program waits for its answer.
  std::fflush(stdout);
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}
