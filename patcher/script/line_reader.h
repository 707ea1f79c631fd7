#pragma once

#include <cstddef>

#include "file_system.h"

namespace kresp {

// One read of a script stores at most this many bytes, plus a NUL.
inline constexpr int kLinePieceBytes = 2105;

// Reads a script by the text-mode rules: CR LF reads as LF, a lone CR is an
// ordinary byte, and a Ctrl-Z byte ends the file.
class LineReader {
 public:
  explicit LineReader(InputFile& file) : file_(file) {}
  // Fills line (kLinePieceBytes + 1 bytes) with the bytes up to and including
  // the next LF, at most kLinePieceBytes of them, NUL-terminated. Returns how
  // many (bytes of 0 included), 0 when no byte is left; throws PatchError on
  // a read error.
  size_t ReadLine(char* line);

 private:
  int NextByte();  // -1 at the end
  int RawByte();
  int Refill();

  InputFile& file_;
  unsigned char buffer_[1 << 16];
  size_t position_ = 0;
  size_t filled_ = 0;
  bool ended_ = false;
  int pending_ = 0;  // a byte read after a CR that was not followed by LF
  bool hasPending_ = false;
};

// Brings a line into normal form in place: runs of blanks and tabs become one
// blank, trailing ones vanish, ASCII capitals are lowered, and the byte after
// any byte of 0x80 or more is left as it is.
void NormalizeLine(char* line);

}  // namespace kresp
