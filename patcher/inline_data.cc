/*
 * Collects a script's hex lines in run.data and applies them to the target image when the block
 * ends. DoIpsI and DoWriteI only record which block is open, and DoHexLine appends without looking
 * at that. DoEod chooses the action by the recorded kind, then empties the buffer and closes the
 * block. Announcing a block does not empty the buffer, so bytes collected before it count too
 * unless DoData drops them.
 */
#include "inline_data.h"

#include <climits>
#include <cstring>

#include "arguments.h"
#include "image_memory.h"
#include "ips.h"
#include "messages.h"
#include "patch_error.h"

namespace {

void GrowDataBuffer(DataBuffer& data) {
  // Tested by subtraction, as the sum itself could overflow int32_t.
  if (data.capacity > INT32_MAX - kDataBufferStep) throw PatchError{msg::kOutOfMemory};
  const int32_t capacity = data.capacity + kDataBufferStep;
  uint8_t* block = ResizeBlock(data.bytes, static_cast<size_t>(capacity));
  if (block == nullptr) throw PatchError{msg::kOutOfMemory};
  // Stored only after success: a failed resize keeps the old block, which data still describes.
  data.bytes = block;
  data.capacity = capacity;
}

void WriteBlock(Run& run, const char* rest) {
  const BlockMode& block = run.block;
  const DataBuffer& data = run.data;
  // The \eod line, then a line that names the block's kind.
  auto refuse = [&](const char* text) {
    Print(run.console, msg::kEodContext, rest);
    Refuse(run.console, msg::kEodWriteIContext, {}, text);
  };
  // A size of -1 stands for the whole buffer.
  if (block.writeOffset < 0 || block.writeSize < -1) refuse(msg::kBadArguments);
  int32_t n = data.length;
  if (block.writeSize != -1) {
    if (block.writeSize > data.length) refuse(msg::kWriteISizeTooLarge);
    n = block.writeSize;
  }
  // Added in 64 bits: offset 7FFFFFFF plus 1 byte would overflow 32.
  if (static_cast<int64_t>(block.writeOffset) + n > run.image.length) {
    refuse(msg::kWriteIBeyondTarget);
  }
  // With nothing collected data.bytes may be null, so memcpy is skipped.
  if (n > 0) std::memcpy(run.image.bytes + block.writeOffset, data.bytes, static_cast<size_t>(n));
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

void DoData(Run& run) { run.data.length = 0; }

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
    // p[1] is read only after a digit at p[0], so never past the terminating NUL. "1F" gives 1 <<
    // 4 | 15, which is 31.
    const int low = high < 0 ? -1 : HexDigit(p[1]);
    if (low >= 0) {
      value = high << 4 | low;
    } else if (const char* q = p; !ScanHex(q, value, 2)) {
      Refuse(run.console, msg::kHexLineContext, p, msg::kBadArguments);
    }
    if (data.bytes == nullptr || data.length >= data.capacity) GrowDataBuffer(data);
    data.bytes[data.length++] = static_cast<uint8_t>(value);
  }
}

void DoEod(Run& run, const char* rest) {
  switch (run.block.kind) {
    case BlockKind::kIps: ApplyIps(run.image, run.data.bytes, run.data.length); break;
    case BlockKind::kWrite: WriteBlock(run, rest); break;
    case BlockKind::kNone: Refuse(run.console, msg::kEodContext, rest, msg::kNoBlockAnnounced);
  }
  // The capacity stays, so the next block reuses the memory.
  run.data.length = 0;
  run.block.kind = BlockKind::kNone;
}
