#pragma once

#include <cstdint>
#include <string>

namespace kresp {

// What a BPS or UPS patch says of the files it was made between, read from
// its header and its trailer.
struct PatchFacts {
  uint64_t sourceSize = 0;
  uint64_t targetSize = 0;
  uint32_t sourceCrc = 0;
  uint32_t targetCrc = 0;
  uint32_t patchCrc = 0;
  // The BPS metadata text as the patch holds it, for display; empty for UPS.
  std::string metadata;
};

// The largest file the patcher loads, and so the largest size a patch may
// name for either file.
inline constexpr uint64_t kMaxPatchedSize = 0x7FFFFFFF;

// Whether an image of this many bytes with this CRC-32 is the file the patch
// was made from.
inline bool IsPatchSource(const PatchFacts& facts, uint64_t length, uint32_t crc) {
  return facts.sourceSize == length && facts.sourceCrc == crc;
}

}  // namespace kresp
