#include "inline_data.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "arguments.h"
#include "image_memory.h"
#include "ips.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

void GrowDataBuffer(DataBuffer& data) {
  if (data.capacity > INT32_MAX - kDataBufferStep) throw PatchError{msg::kOutOfMemory};
  const int32_t capacity = data.capacity + kDataBufferStep;
  if (!ResizeOwnedBlock(data.bytes, static_cast<size_t>(capacity))) {
    throw PatchError{msg::kOutOfMemory};
  }
  data.capacity = capacity;
}

// 1 for a byte that is no hex digit, else 0: arithmetic rather than a table
// look-up or a branch, so that the compiler can test many bytes at once.
uint8_t NotHexDigit(unsigned char c) {
  const auto notDigit = static_cast<uint8_t>(static_cast<unsigned char>(c - '0') >= 10);
  const auto notLetter = static_cast<uint8_t>(static_cast<unsigned char>((c | 0x20) - 'a') >= 6);
  return notDigit & notLetter;
}

// The value of a hex digit: the low four bits of 0-9; those of A-F and a-f
// (1-6), which have bit 6 set, plus 9.
uint8_t DigitValue(unsigned char c) { return static_cast<uint8_t>((c & 0x0F) + (c >> 6) * 9); }

void WriteBlock(Run& run, const char* rest) {
  const BlockMode& block = run.block;
  const DataBuffer& data = run.data;
  // The \eod line, then a line that names the block's kind.
  auto refuse = [&](const Message& text) {
    Diagnose(run.console, msg::kEodContext, rest);
    Refuse(run.console, msg::kEodWriteIContext, {}, text);
  };
  if (block.writeOffset < 0 || block.writeSize < -1) refuse(msg::kBadArguments);
  int32_t n = data.length;
  if (block.writeSize != -1) {
    if (block.writeSize > data.length) refuse(msg::kWriteISizeTooLarge);
    n = block.writeSize;
  }
  if (static_cast<int64_t>(block.writeOffset) + n > run.image.length) {
    refuse(msg::kWriteIBeyondTarget);
  }
  if (n > 0)
    std::memcpy(run.image.bytes.get() + block.writeOffset, data.bytes.get(),
                static_cast<size_t>(n));
}

}  // namespace

void DoIpsI(Run& run) { run.block.kind = BlockKind::kIps; }

void DoWriteI(Run& run, const char* args) {
  const char* p = args;
  int32_t offset = 0, size = 0;
  if (!ScanHex(p, offset) || !ScanHex(p, size)) {
    Refuse(run.console, msg::kWriteIContext, args, msg::kBadArguments);
  }
  run.block.kind = BlockKind::kWrite;
  run.block.writeOffset = offset;
  run.block.writeSize = size;
}

void DoData(DataBuffer& data) { data.length = 0; }

void DoHexLine(Run& run, const char* text) {
  DataBuffer& data = run.data;
  const size_t length = std::strlen(text);
  // Each step converts "%02X" at p and then moves on by exactly two
  // characters, however many the conversion took.
  for (size_t at = 0; at < length; at += 2) {
    const char* p = text + at;
    int32_t value = 0;
    // Two hex digits, by far the usual pair, read the same as the scan does.
    const int high = HexDigit(p[0]);
    const int low = high < 0 ? -1 : HexDigit(p[1]);
    if (low >= 0) {
      value = high << 4 | low;
    } else if (const char* q = p; !ScanHex(q, value, 2)) {
      Refuse(run.console, msg::kHexLineContext, p, msg::kBadArguments);
    }
    if (data.bytes == nullptr || data.length >= data.capacity) GrowDataBuffer(data);
    data.bytes.get()[data.length++] = static_cast<uint8_t>(value);
  }
}

bool DoHexDigitsLine(DataBuffer& data, const char* line, size_t length) {
  if (length < 2 || line[0] != '\\' || line[1] != '\\') return false;
  const auto* digits = reinterpret_cast<const unsigned char*>(line + 2);
  const size_t count = length - 2;
  uint8_t notDigits = 0;
  for (size_t i = 0; i < count; ++i) notDigits |= NotHexDigit(digits[i]);
  if (notDigits != 0) return false;
  // Normalizing such a line only lowers its letters, which changes no digit's
  // value, and leaves it a data line. DoHexLine then reads two digits at every
  // step, and one alone at an odd end, where the NUL ends the conversion.
  size_t at = 0;
  while (at < count) {
    if (data.bytes == nullptr || data.length >= data.capacity) GrowDataBuffer(data);
    if (count - at == 1) {
      data.bytes.get()[data.length++] = DigitValue(digits[at]);
      break;
    }
    // As many whole pairs as the buffer takes before it must grow again.
    const size_t pairs =
        std::min((count - at) / 2, static_cast<size_t>(data.capacity - data.length));
    uint8_t* out = data.bytes.get() + data.length;
    const unsigned char* in = digits + at;
    for (size_t i = 0; i < pairs; ++i) {
      out[i] = static_cast<uint8_t>(DigitValue(in[2 * i]) << 4 | DigitValue(in[2 * i + 1]));
    }
    data.length += static_cast<int32_t>(pairs);
    at += 2 * pairs;
  }
  return true;
}

void DoEod(Run& run, const char* rest) {
  switch (run.block.kind) {
    case BlockKind::kIps: ApplyIps(run.image, run.data.bytes.get(), run.data.length); break;
    case BlockKind::kWrite: WriteBlock(run, rest); break;
    case BlockKind::kNone: Refuse(run.console, msg::kEodContext, rest, msg::kNoBlockAnnounced);
  }
  run.data.length = 0;
  run.block.kind = BlockKind::kNone;
}

}  // namespace kresp
