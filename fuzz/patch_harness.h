// The shared body of the harnesses of the patch files (BPS, UPS, VCDIFF).
//
// Input: two bytes of source length (big-endian), one byte whose top bit
// asks for the patch's own CRC-32 to be set right (so that the decoder's
// other checks are reached) and whose other bits seed the source's contents,
// then the patch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "digests.h"
#include "image_memory.h"
#include "patch_error.h"

namespace kresp {

[[noreturn]] inline void FailHarness(const char* what) {
  std::fprintf(stderr, "patch harness: %s\n", what);
  std::abort();
}

// Runs apply(image, patch, length) and checks the all-or-nothing rule: a
// refusal leaves the image as it was; success gives readLength's size. A
// format without a CRC-32 of its own passes sealCrc false, and its patch is
// left as the input gives it.
template <typename Apply, typename TargetSize>
int FuzzPatchFile(const uint8_t* data, size_t size, Apply apply, TargetSize targetSize,
                  bool sealCrc = true) {
  if (size < 3 || size - 3 > INT32_MAX) return 0;
  const size_t sourceLength = data[0] << 8 | data[1];
  std::vector<uint8_t> source(sourceLength + 1);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 + data[2]);
  std::vector<uint8_t> patch(data + 3, data + size);
  if (sealCrc && data[2] & 0x80 && patch.size() >= 4) {
    const uint32_t crc = Crc32(patch.data(), patch.size() - 4);
    for (int i = 0; i < 4; ++i) patch[patch.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  TargetImage image;
  image.bytes.reset(AllocateBlock(source.size()));
  std::memcpy(image.bytes.get(), source.data(), source.size());
  image.length = static_cast<int32_t>(source.size());
  const auto length = static_cast<int32_t>(patch.size());
  try {
    apply(image, patch.data(), length);
  } catch (const PatchError&) {
    if (static_cast<size_t>(image.length) != source.size() ||
        std::memcmp(image.bytes.get(), source.data(), source.size()) != 0) {
      FailHarness("a refused patch changed the image");
    }
    return 0;
  }
  if (static_cast<uint64_t>(image.length) != targetSize(patch.data(), length)) {
    FailHarness("the result's length is not the patch's target size");
  }
  return 0;
}

}  // namespace kresp
