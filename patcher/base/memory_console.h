#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console.h"

namespace kresp {

// A console in memory, beside MemoryFileSystem: it keeps the bytes of the
// results and diagnostics in one output, as a pipe that takes both gets
// them, and the details of a refusal apart, as standard error gets them; it
// answers reads from a given input that then ends. Serves the browser, the fuzzers
// and the tests, where no terminal is at hand or wanted.
class MemoryConsole : public Console {
 public:
  explicit MemoryConsole(std::string_view input = {}) : input_(input) {}

  void Write(const char* bytes, size_t count, TextKind kind, Stream stream) override;
  int ReadByte() override;

  // The input no read has taken yet.
  std::string UnreadInput() const { return input_.substr(read_); }

  // Where the output stood when a read first found the end of the input, if
  // more was printed afterwards: the program then wanted an answer, not the
  // final Enter, which nothing follows. -1 otherwise.
  long UnansweredAt() const;

  std::string output;
  std::string details;

 private:
  std::string input_;
  size_t read_ = 0;
  bool ended_ = false;
  size_t writtenAtEnd_ = 0;
};

}  // namespace kresp
