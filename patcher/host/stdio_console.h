#pragma once

#include "console.h"

namespace kresp {

// Console on the process's standard streams. Each platform has its own
// source, which also chooses the language (ChooseLanguage) and the encoding
// of the texts, the same for a terminal, a pipe and a file. Diagnostics go to
// standard error when diagnosticsApart, else with the results to standard
// output; details of a refusal always go to standard error.
class StdioConsole : public Console {
 public:
  explicit StdioConsole(bool diagnosticsApart);
  void Write(const char* bytes, size_t count, TextKind kind, Stream stream) override;
  int ReadByte() override;

 private:
  bool diagnosticsApart_;
  // The user's locale writes UTF-8, so the Shift_JIS texts are turned into it.
  bool utf8_ = false;
};

}  // namespace kresp
