#pragma once

#include <cstdint>

#include "image_memory.h"
#include "patch_facts.h"
#include "patch_reader.h"

namespace kresp {

inline constexpr uint8_t kBpsHeader[] = {'B', 'P', 'S', '1'};

// Whether the patch begins with the BPS1 header.
bool HasBpsHeader(const uint8_t* patch, int32_t patchLength);

// Checks a BPS patch's header, its own CRC-32, sizes and trailer; raises
// PatchError on a patch that cannot be applied at all. The patch's bytes stay
// the caller's and must outlive the result.
OpenedPatch OpenBps(const uint8_t* patch, int32_t patchLength);

// What a BPS patch says, as OpenBps reads it.
PatchFacts ReadBps(const uint8_t* patch, int32_t patchLength);

// Applies a BPS patch to the image, which is the patch's source. The result
// is built aside and replaces the image only when the whole patch applied;
// on a failure the image is as it was. A result whose CRC-32 differs from
// the patch's is refused when the image was the patch's source (the patch is
// damaged); otherwise the result is kept and the return value is false.
bool ApplyBps(TargetImage& image, const OpenedPatch& patch);
bool ApplyBps(TargetImage& image, const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
