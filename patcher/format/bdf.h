#pragma once

#include <cstdint>

#include "image_memory.h"

namespace kresp {

// Whether the patch begins with bsdiff's "BSDIFF40".
bool HasBdfHeader(const uint8_t* patch, int32_t patchLength);

// What a bsdiff patch's header says: the result's size and the compressed
// sizes of its control and difference streams (the extra stream has the
// rest).
struct BdfFacts {
  uint64_t targetSize = 0;
  uint64_t controlLength = 0;
  uint64_t diffLength = 0;
  uint64_t extraLength = 0;
};

// Checks a bsdiff patch's header; raises PatchError on one that cannot be
// applied at all.
BdfFacts ReadBdf(const uint8_t* patch, int32_t patchLength);

// Applies a bsdiff patch (three bzip2 streams) to the image. The result is
// built aside and replaces the image only when the whole patch applied.
// The format carries no checksum of either file.
void ApplyBdf(TargetImage& image, const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
