// ApplyBps on any patch: refusals change nothing, results have the patch's
// target size. See patch_harness.h for the input.
#include "bps.h"
#include "patch_harness.h"

namespace kresp {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPatchFile(
      data, size, [](TargetImage& image, const uint8_t* p, int32_t n) { ApplyBps(image, p, n); },
      [](const uint8_t* p, int32_t n) { return ReadBps(p, n).targetSize; });
}

}  // namespace kresp
