#pragma once

#include <string>
#include <utility>

#include "console.h"

namespace kresp {

// Console that keeps every written byte and answers reads from a fixed input.
class FakeConsole : public Console {
 public:
  explicit FakeConsole(std::string input = {}) : input_(std::move(input)) {}

  void Write(const char* bytes, size_t count, TextKind, Stream) override {
    output.append(bytes, count);
  }

  int ReadByte() override {
    if (read_ >= input_.size()) return -1;
    return static_cast<unsigned char>(input_[read_++]);
  }

  std::string UnreadInput() const { return input_.substr(read_); }

  std::string output;

 private:
  std::string input_;
  size_t read_ = 0;
};

}  // namespace kresp
