// ApplyUps on any patch, both ways: refusals change nothing, results have the
// size the patch names. See patch_harness.h for the input; the seed's second
// bit from the top applies the patch backward.
#include "patch_harness.h"
#include "ups.h"

namespace kresp {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool backward = size >= 3 && (data[2] & 0x40) != 0;
  const UpsDirection direction = backward ? UpsDirection::kBackward : UpsDirection::kForward;
  return FuzzPatchFile(
      data, size,
      [direction](TargetImage& image, const uint8_t* p, int32_t n) {
        ApplyUps(image, p, n, direction);
      },
      [backward](const uint8_t* p, int32_t n) {
        const PatchFacts facts = ReadUps(p, n);
        return backward ? facts.sourceSize : facts.targetSize;
      });
}

}  // namespace kresp
