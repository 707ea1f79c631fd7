#pragma once

#include <cstdint>

#include "image_memory.h"
#include "patch_facts.h"
#include "patch_reader.h"

namespace kresp {

inline constexpr uint8_t kUpsHeader[] = {'U', 'P', 'S', '1'};

// Whether the patch begins with the UPS1 header.
bool HasUpsHeader(const uint8_t* patch, int32_t patchLength);

// Checks a UPS patch's header, its own CRC-32, sizes and trailer; raises
// PatchError on a patch that cannot be applied at all. The patch's bytes stay
// the caller's and must outlive the result.
OpenedPatch OpenUps(const uint8_t* patch, int32_t patchLength);

// What a UPS patch says, as OpenUps reads it.
PatchFacts ReadUps(const uint8_t* patch, int32_t patchLength);

// UPS hunks are exclusive-ors, so one patch leads either way.
enum class UpsDirection { kForward, kBackward };

// Applies a UPS patch to the image: forward from the patch's source to its
// target, backward from its target to its source. The result is built aside
// and replaces the image only when the whole patch applied. A result whose
// CRC-32 differs from the expected one is refused when the image was the
// expected starting file (the patch is damaged); otherwise the result is kept
// and the return value is false.
bool ApplyUps(TargetImage& image, const OpenedPatch& patch,
              UpsDirection direction = UpsDirection::kForward);
bool ApplyUps(TargetImage& image, const uint8_t* patch, int32_t patchLength,
              UpsDirection direction = UpsDirection::kForward);

}  // namespace kresp
