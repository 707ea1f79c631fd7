#pragma once

#include "console.h"

// Console on the process's standard streams. Each platform has its own
// source: standard output to a pipe or a file takes the texts' bytes as they
// are; what a terminal gets is the platform's concern.
class StdioConsole : public Console {
 public:
  StdioConsole();
  void Write(const char* bytes, size_t count, TextKind kind) override;
  int ReadByte() override;

 private:
  // Standard output is a terminal that a person reads in UTF-8.
  bool utf8Terminal_ = false;
};
