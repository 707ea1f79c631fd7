/*
 * Appends what is written to one of two strings and serves reads byte by byte from a stored input.
 */
#include "memory_console.h"

namespace kresp {

void MemoryConsole::Write(const char* bytes, size_t count, TextKind, Stream stream) {
  (stream == Stream::kDetails ? details : output).append(bytes, count);
}

int MemoryConsole::ReadByte() {
  if (read_ < input_.size()) return static_cast<unsigned char>(input_[read_++]);
  // Only the first read past the end records the output size; later ones leave it.
  if (!ended_) {
    ended_ = true;
    writtenAtEnd_ = output.size();
  }
  return -1;
}

long MemoryConsole::UnansweredAt() const {
  return ended_ && output.size() > writtenAtEnd_ ? static_cast<long>(writtenAtEnd_) : -1;
}

}  // namespace kresp
