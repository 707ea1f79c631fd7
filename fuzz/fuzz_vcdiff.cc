// ApplyVcdiff on any patch: refusals change nothing, results have the size
// the windows add up to. See patch_harness.h for the input; an xdelta patch
// has no CRC-32 to set right, so the seed byte's top bit only seeds the
// source.
#include <cstdint>

#include "patch_harness.h"
#include "vcdiff.h"

namespace kresp {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPatchFile(
      data, size, [](TargetImage& image, const uint8_t* p, int32_t n) { ApplyVcdiff(image, p, n); },
      // The windows' sizes do not depend on the source once they applied.
      [](const uint8_t* p, int32_t n) { return ReadVcdiff(p, n, UINT64_MAX).targetSize; }, false);
}

}  // namespace kresp
