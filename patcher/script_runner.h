#pragma once

#include <cstdio>
#include <cstdint>
#include <memory>

#include "run_state.h"

// One read of a script stores at most this many bytes, plus a NUL.
inline constexpr int kLinePieceBytes = 2105;
// Nesting levels below the top-level script; one more is refused, so that a
// script including itself ends in order.
inline constexpr int32_t kMaxIncludeDepth = 64;

// Runs a script. Depth 0 loads targetPath first and writes outputPath at the
// end; included scripts pass neither.
int32_t DoKRESP(Run& run, int32_t depth, const char* targetPath,
                const char* scriptPath, const char* outputPath);

// Brings a line into normal form in place: runs of blanks and tabs become one
// blank, trailing ones vanish, ASCII capitals are lowered, and the byte after
// any byte of 0x80 or more is left as it is.
void NormalizeLine(char* line);

// Reads a script by the text-mode rules: CR LF reads as LF, a lone CR is an
// ordinary byte, and a Ctrl-Z byte ends the file.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  // Fills line (kLinePieceBytes + 1 bytes) with the bytes up to and including
  // the next LF, at most kLinePieceBytes of them, NUL-terminated. Returns
  // false when no byte is left; throws PatchError on a read error.
  bool ReadLine(char* line);

 private:
  int NextByte();  // -1 at the end
  int RawByte();
  int Refill();

  std::FILE* file_;
  unsigned char buffer_[1 << 16];
  size_t position_ = 0;
  size_t filled_ = 0;
  bool ended_ = false;
  int pending_ = 0;  // a byte read after a CR that was not followed by LF
  bool hasPending_ = false;
};

struct FreeBlockDeleter {
  void operator()(uint8_t* block) const;
};
using OwnedBlock = std::unique_ptr<uint8_t, FreeBlockDeleter>;

// A whole file read into a block of exactly its length (at least 1).
struct LoadedFile {
  OwnedBlock bytes;
  int32_t length = 0;
};
LoadedFile LoadWholeFile(Run& run, const char* path);
