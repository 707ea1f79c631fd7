#pragma once

#include "console.h"

namespace kresp {

// Console on the process's standard streams. Each platform has its own
// source: an output stream to a pipe or a file takes the texts' bytes as they
// are; what a terminal gets is the platform's concern. Diagnostics go to
// standard error when diagnosticsApart, else with the results to standard
// output; details of a refusal always go to standard error. The language is
// judged by standard output.
class StdioConsole : public Console {
 public:
  explicit StdioConsole(bool diagnosticsApart);
  void Write(const char* bytes, size_t count, TextKind kind, Stream stream) override;
  int ReadByte() override;

 private:
  bool diagnosticsApart_;
  // Standard output, standard error is a terminal that a person reads in UTF-8.
  bool utf8Terminal_[2] = {false, false};
};

}  // namespace kresp
