// ApplyIps against a record-by-record applier written from the format alone.
//
// Input: two bytes of target length (big-endian, plus one), one byte whose
// top bit makes the target 16 times longer and whose other bits seed its
// contents, then the patch. Long targets start out in page runs, which IPS
// growth then enlarges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capped_memory.h"
#include "image_memory.h"
#include "ips.h"
#include "messages.h"
#include "patch_error.h"

namespace {

struct Outcome {
  const char* error = nullptr;  // a msg:: text, or nullptr on success
  std::vector<uint8_t> bytes;
};

// Applies the records in patch order to a copy that grows, zero-filled, up
// to each record's end; the first fault ends the application.
Outcome ApplyModel(std::vector<uint8_t> image, const uint8_t* patch, size_t length) {
  if (length < 5 || std::memcmp(patch, "PATCH", 5) != 0) return {msg::kPatchMalformed, {}};
  size_t at = 5;
  for (;;) {
    const size_t left = length - at;
    if (left == 3) {
      if (std::memcmp(patch + at, "EOF", 3) != 0) return {msg::kPatchMalformed, {}};
      return {nullptr, image};
    }
    if (left < 5) return {msg::kPatchMalformed, {}};
    const size_t offset = patch[at] << 16 | patch[at + 1] << 8 | patch[at + 2];
    const size_t size = patch[at + 3] << 8 | patch[at + 4];
    at += 5;
    size_t count = size;
    uint8_t value = 0;
    if (size == 0) {
      if (length - at < 3) return {msg::kIpsRecordMalformed, {}};
      count = patch[at] << 8 | patch[at + 1];
      value = patch[at + 2];
      at += 3;
    } else if (length - at < size) {
      return {msg::kIpsRecordMalformed, {}};
    }
    if (offset + count > image.size()) {
      if (offset + count > kBlockLimit) return {msg::kOutOfMemory, {}};
      image.resize(offset + count, 0);
    }
    for (size_t i = 0; i < count; ++i) {
      image[offset + i] = size == 0 ? value : patch[at + i];
    }
    if (size != 0) at += size;
  }
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_ips: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > INT32_MAX) return 0;
  const size_t targetLength = (1 + (data[0] << 8 | data[1])) * (data[2] & 0x80 ? 16 : 1);
  std::vector<uint8_t> before(targetLength);
  for (size_t i = 0; i < targetLength; ++i)
    before[i] = static_cast<uint8_t>(i * 31 + (data[2] & 0x7F));
  const uint8_t* patch = data + 3;
  const size_t patchLength = size - 3;

  TargetImage image;
  image.bytes = AllocateBlock(targetLength);
  std::memcpy(image.bytes, before.data(), targetLength);
  image.length = static_cast<int32_t>(targetLength);

  const char* error = nullptr;
  try {
    ApplyIps(image, patch, static_cast<int32_t>(patchLength));
  } catch (const PatchError& e) {
    error = e.text;
  }
  const Outcome expected = ApplyModel(before, patch, patchLength);
  if (error != expected.error) Fail("outcome differs from the model");
  const std::vector<uint8_t>& want = error != nullptr ? before : expected.bytes;
  if (static_cast<size_t>(image.length) != want.size()) Fail("length differs");
  if (std::memcmp(image.bytes, want.data(), want.size()) != 0) Fail("bytes differ");
  FreeBlock(image.bytes);
  return 0;
}
