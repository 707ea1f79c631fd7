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

namespace kresp {

namespace {

// Applies the records in patch order to image, which grows, zero-filled, up
// to each record's end; the first fault ends the application. Returns the
// fault's msg:: text, or nullptr.
const char* ApplyModel(std::vector<uint8_t>& image, const uint8_t* patch, size_t length) {
  if (length < 5 || std::memcmp(patch, "PATCH", 5) != 0) return msg::kPatchMalformed.ja;
  size_t at = 5;
  for (;;) {
    const size_t left = length - at;
    if (left == 3) {
      if (std::memcmp(patch + at, "EOF", 3) != 0) return msg::kPatchMalformed.ja;
      return nullptr;
    }
    if (left < 5) return msg::kPatchMalformed.ja;
    const size_t offset = patch[at] << 16 | patch[at + 1] << 8 | patch[at + 2];
    const size_t size = patch[at + 3] << 8 | patch[at + 4];
    at += 5;
    size_t count = size;
    uint8_t value = 0;
    if (size == 0) {
      if (length - at < 3) return msg::kIpsRecordMalformed.ja;
      count = patch[at] << 8 | patch[at + 1];
      value = patch[at + 2];
      at += 3;
    } else if (length - at < size) {
      return msg::kIpsRecordMalformed.ja;
    }
    if (offset + count > image.size()) {
      if (offset + count > kBlockLimit) return msg::kOutOfMemory.ja;
      image.resize(offset + count, 0);
    }
    for (size_t i = 0; i < count; ++i) {
      image[offset + i] = size == 0 ? value : patch[at + i];
    }
    if (size != 0) at += size;
  }
}

constexpr size_t kMaxTargetLength = 0x10000 * 16;

// The target for a seed: byte i is i * 31 + seed. As 31 * 223 = 1 + 27 * 256,
// that is byte i + seed * 223 of one fixed run of i * 31, so every target is a
// window of that run, made once rather than for every input.
const uint8_t* TargetBytes(uint8_t seed) {
  static const std::vector<uint8_t> kRun = [] {
    std::vector<uint8_t> run(kMaxTargetLength + 0x100);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i * 31);
    return run;
  }();
  return kRun.data() + (seed * 223 & 0xFF);
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_ips: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > INT32_MAX) return 0;
  const size_t targetLength = (1 + (data[0] << 8 | data[1])) * (data[2] & 0x80 ? 16 : 1);
  const uint8_t* before = TargetBytes(data[2] & 0x7F);
  const uint8_t* patch = data + 3;
  const size_t patchLength = size - 3;

  TargetImage image;
  image.bytes.reset(AllocateBlock(targetLength));
  std::memcpy(image.bytes.get(), before, targetLength);
  image.length = static_cast<int32_t>(targetLength);

  const char* error = nullptr;
  try {
    ApplyIps(image, patch, static_cast<int32_t>(patchLength));
  } catch (const PatchError& e) {
    error = e.text.ja;
  }
  // Kept across inputs, so that its memory is not mapped anew each time.
  static std::vector<uint8_t> expected;
  expected.assign(before, before + targetLength);
  if (error != ApplyModel(expected, patch, patchLength)) Fail("outcome differs from the model");
  const uint8_t* want = error != nullptr ? before : expected.data();
  const size_t wantLength = error != nullptr ? targetLength : expected.size();
  if (static_cast<size_t>(image.length) != wantLength) Fail("length differs");
  if (std::memcmp(image.bytes.get(), want, wantLength) != 0) Fail("bytes differ");
  return 0;
}

}  // namespace kresp
