/*
 * Carries out the script commands that insert, overwrite, copy, invert or bit-reverse bytes at an
 * offset of the target image. Each handler scans its arguments, tests them against the image's
 * length and only then changes the block that run.image owns. The code after a test relies on
 * Refuse not returning, as it uses the values without testing them again. DoInsert alone changes
 * the image's length; the others stay within it.
 */
#include "byte_range.h"

#include <climits>
#include <cstring>

#include "arguments.h"
#include "file_loader.h"
#include "image_memory.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

// The longest file name \write_o takes.
constexpr size_t kMaxFileName = 1023;

// Reads count hex numbers in a row, as "%x %x ..." does.
template <size_t N>
bool ScanNumbers(const char*& p, int32_t (&values)[N]) {
  for (int32_t& value : values) {
    if (!ScanHex(p, value)) return false;
  }
  return true;
}

// offset + size > length, without 32-bit wrap-around.
bool PastEnd(int32_t offset, int32_t size, int32_t length) {
  // With offset 0x7FFFFFFF and size 1 the sum is 0x80000000, past any length, where a 32-bit sum
  // could turn negative and pass. Negative values are not caught here, so callers test for them
  // separately.
  return static_cast<int64_t>(offset) + size > length;
}

struct Range {
  int32_t offset;
  int32_t size;
};

// Shared by \exor and \revbit: reads offset and size and tests the range.
Range ReadOffsetAndSize(Run& run, const Message& context, const char* args) {
  const char* p = args;
  int32_t values[2];
  if (!ScanNumbers(p, values)) Refuse(run.console, context, args, msg::kBadArguments);
  Range range{values[0], values[1]};
  if (PastEnd(range.offset, range.size, run.image.length)) {
    Refuse(run.console, context, args, msg::kWriteBeyondEnd);
  }
  // A negative offset passes when size is zero or less, because the callers' loops then change
  // nothing.
  if (range.offset < 0 && range.size > 0) Refuse(run.console, context, args, msg::kBadArguments);
  return range;
}

// Mirrors each byte value: bit 0 goes to bit 7, bit 1 to bit 6 and so on. For example 0x13
// (00010011) gives 0xC8 (11001000).
void BuildBitReversalTable(BitReversalTable& table) {
  for (int i = 0; i < 256; ++i) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (i & (1 << bit)) reversed |= 0x80 >> bit;
    }
    table.entry[i] = static_cast<uint8_t>(reversed);
  }
  table.built = true;
}

}  // namespace

void DoInsert(Run& run, const char* args) {
  const char* p = args;
  int32_t values[3];
  if (!ScanNumbers(p, values)) Refuse(run.console, msg::kInsertContext, args, msg::kBadArguments);
  const int32_t offset = values[0], size = values[1];
  const uint8_t fill = static_cast<uint8_t>(values[2]);
  TargetImage& image = run.image;
  if (offset < 0 || size < 0) Refuse(run.console, msg::kInsertContext, args, msg::kBadArguments);
  // An offset equal to the length is allowed and appends the new bytes at the end.
  if (offset > image.length) Refuse(run.console, msg::kInsertContext, args, msg::kWriteBeyondEnd);

  const int64_t grown = static_cast<int64_t>(image.length) + size;
  if (grown > INT32_MAX) throw PatchError{msg::kOutOfMemory};
  if (!ResizeOwnedBlock(image.bytes, static_cast<size_t>(grown))) {
    throw PatchError{msg::kOutOfMemory};
  }
  // Fetched after the resize, which may have moved the block.
  uint8_t* const block = image.bytes.get();
  const int32_t oldLength = image.length;
  image.length = static_cast<int32_t>(grown);
  // The tail must move up before the gap is filled, or the fill would overwrite it. With length
  // 0x100, offset 0x10 and size 4, the 0xF0 bytes from 0x10 on move to 0x14, and 0x10 to 0x13 take
  // the fill value.
  std::memmove(block + offset + size, block + offset, static_cast<size_t>(oldLength - offset));
  std::memset(block + offset, fill, static_cast<size_t>(size));
}

void DoWriteO(Run& run, const char* args) {
  const char* p = args;
  std::string_view name;
  int32_t values[2];
  if (!ScanWord(p, name) || !ScanNumbers(p, values)) {
    Refuse(run.console, msg::kWriteOContext, args, msg::kBadArguments);
  }
  const int32_t offset = values[0];
  int32_t size = values[1];
  if (name.size() > kMaxFileName || offset < 0 || size < -1) {
    Refuse(run.console, msg::kWriteOContext, args, msg::kBadArguments);
  }
  // The name is a view with no NUL of its own, so it is copied; the length test above leaves room
  // for the NUL.
  char path[kMaxFileName + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';

  LoadedFile input;
  try {
    input = LoadWholeFile(run.console, run.files, path);
  } catch (const PatchError&) {
    // The loader printed the path; this level adds its own line.
    Diagnose(run.console, msg::kWriteOContext, args);
    throw;
  }
  // Size -1 takes the whole file; a smaller size than the file's takes only its first bytes.
  if (size == -1) {
    size = input.length;
  } else if (size > input.length) {
    Refuse(run.console, msg::kWriteOContext, args, msg::kWriteOSizeTooLarge);
  }
  if (PastEnd(offset, size, run.image.length)) {
    Refuse(run.console, msg::kWriteOContext, args, msg::kWriteOBeyondTarget);
  }
  std::memcpy(run.image.bytes.get() + offset, input.bytes.get(), static_cast<size_t>(size));
}

void DoCopy(Run& run, const char* args) {
  const char* p = args;
  int32_t values[3];
  if (!ScanNumbers(p, values)) Refuse(run.console, msg::kCopyContext, args, msg::kBadArguments);
  const int32_t destination = values[0], size = values[1], source = values[2];
  const int32_t length = run.image.length;
  if (PastEnd(source, size, length) || PastEnd(destination, size, length)) {
    Refuse(run.console, msg::kCopyContext, args, msg::kCopyBeyondEnd);
  }
  if (destination < 0 || size < 0 || source < 0) {
    Refuse(run.console, msg::kCopyContext, args, msg::kBadArguments);
  }
  // memmove leaves the source's old bytes at the destination when they overlap.
  std::memmove(run.image.bytes.get() + destination, run.image.bytes.get() + source,
               static_cast<size_t>(size));
}

void DoExor(Run& run, const char* args) {
  const Range range = ReadOffsetAndSize(run, msg::kExorContext, args);
  // With nothing to change, the offset may lie outside the image, so it is not added to the
  // pointer.
  uint8_t* bytes = run.image.bytes.get() + (range.size > 0 ? range.offset : 0);
  for (int32_t i = 0; i < range.size; ++i) bytes[i] ^= 0xFF;
}

void DoRevbit(Run& run, const char* args) {
  // The table stays in the run, so later \revbit lines use it again.
  if (!run.revbit.built) BuildBitReversalTable(run.revbit);
  const Range range = ReadOffsetAndSize(run, msg::kRevbitContext, args);
  uint8_t* bytes = run.image.bytes.get() + (range.size > 0 ? range.offset : 0);
  for (int32_t i = 0; i < range.size; ++i) bytes[i] = run.revbit.entry[bytes[i]];
}

}  // namespace kresp
