#include "line_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Bytes that need no more than lowering: all but the end, blanks, tabs and
// the first bytes of two-byte characters (0x80 and above).
constexpr std::array<bool, 256> kOrdinaryByte = [] {
  std::array<bool, 256> ordinary{};
  for (int c = 1; c < 0x80; ++c) ordinary[c] = c != ' ' && c != '\t';
  return ordinary;
}();

// Each byte with ASCII capitals lowered.
constexpr std::array<char, 256> kLowered = [] {
  std::array<char, 256> lowered{};
  for (int c = 0; c < 256; ++c) {
    lowered[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  return lowered;
}();

// Whether any of the count bytes is a CR or a Ctrl-Z. No early exit, so that
// the compiler can test many bytes at once.
bool HasCrOrCtrlZ(const unsigned char* bytes, size_t count) {
  uint8_t found = 0;
  for (size_t i = 0; i < count; ++i) {
    found |= static_cast<uint8_t>(bytes[i] == '\r') | static_cast<uint8_t>(bytes[i] == 0x1A);
  }
  return found != 0;
}

}  // namespace

int LineReader::Refill() {
  if (ended_) return -1;
  const ptrdiff_t n = file_.Read(buffer_, sizeof buffer_);
  // A failing read is no end of the script: taking it for one would write a
  // half-patched image and report success.
  if (n < 0) throw PatchError{msg::kScriptCannotRead};
  filled_ = static_cast<size_t>(n);
  position_ = 0;
  if (filled_ == 0) {
    ended_ = true;
    return -1;
  }
  return buffer_[position_++];
}

int LineReader::RawByte() {
  if (hasPending_) {
    hasPending_ = false;
    return pending_;
  }
  return position_ < filled_ ? buffer_[position_++] : Refill();
}

int LineReader::NextByte() {
  int c = RawByte();
  if (c == 0x1A) {
    ended_ = true;
    filled_ = position_ = 0;
    return -1;
  }
  if (c == '\r') {
    int next = RawByte();
    if (next == '\n') return '\n';
    pending_ = next;
    hasPending_ = true;
  }
  return c;
}

size_t LineReader::ReadLine(char* line) {
  size_t count = 0;
  // The usual line lies in the buffer whole and holds no CR or Ctrl-Z but for
  // a CR right before its LF, which reads as that LF: taken in one copy.
  if (!hasPending_) {
    const unsigned char* from = buffer_ + position_;
    const size_t available = std::min(filled_ - position_, size_t{kLinePieceBytes});
    const auto* lineFeed = static_cast<const unsigned char*>(std::memchr(from, '\n', available));
    if (lineFeed != nullptr) {
      size_t n = static_cast<size_t>(lineFeed - from);
      const bool crLf = n > 0 && from[n - 1] == '\r';
      if (!HasCrOrCtrlZ(from, crLf ? n - 1 : n)) {
        if (crLf) --n;
        std::memcpy(line, from, n);
        line[n] = '\n';
        line[n + 1] = '\0';
        position_ = static_cast<size_t>(lineFeed - buffer_) + 1;
        return n + 1;
      }
    }
  }
  while (count < kLinePieceBytes) {
    // Plain bytes straight from the buffer; a CR or a Ctrl-Z needs NextByte.
    if (!hasPending_) {
      const size_t available = std::min(filled_ - position_, size_t{kLinePieceBytes} - count);
      const unsigned char* from = buffer_ + position_;
      size_t n = 0;
      while (n < available && from[n] != '\n' && from[n] != '\r' && from[n] != 0x1A) ++n;
      const bool lineFeed = n < available && from[n] == '\n';
      if (lineFeed) ++n;
      std::memcpy(line + count, from, n);
      position_ += n;
      count += n;
      if (lineFeed) break;
      if (count == kLinePieceBytes) break;
    }
    int c = NextByte();
    if (c < 0) break;
    line[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[count] = '\0';
  return count;
}

void NormalizeLine(char* line) {
  // One pass that copies each kept byte down to its place: the same as
  // closing every run of blanks by moving the rest of the line down, without
  // moving the rest once per run.
  const char* in = line;
  char* out = line;
  char* runStart = nullptr;  // where the open run of blanks and tabs began
  for (;;) {
    const char* ordinaryFrom = in;
    while (kOrdinaryByte[static_cast<unsigned char>(*in)]) {
      *out++ = kLowered[static_cast<unsigned char>(*in++)];
    }
    if (in != ordinaryFrom) runStart = nullptr;
    const char c = *in++;
    if (c == '\0') break;
    if (IsBlankOrTab(c)) {
      if (runStart == nullptr) {
        runStart = out;
        *out++ = ' ';
      }
      continue;
    }
    // The first byte of a two-byte character: the second is taken as it is.
    runStart = nullptr;
    *out++ = c;
    if (*in == '\0') break;  // a lone first byte ends the line
    *out++ = *in++;
  }
  // Blanks and tabs at the end of the line vanish.
  *(runStart != nullptr ? runStart : out) = '\0';
}

}  // namespace kresp
