#pragma once

#include <cstdint>

#include "run_state.h"

namespace kresp {

// The older formats a file may hold in a script's place, each applied with
// its own check of the image first: a PPF's block and size, an APS's block
// CRC-16s or cartridge header. An image that is not the patch's source asks,
// as \hash_pre does, whether to go on, showing both values.
void ApplyPpfPatch(Run& run, const uint8_t* bytes, int32_t length);
void ApplyApsPatch(Run& run, const uint8_t* bytes, int32_t length);
// EBP and bsdiff carry nothing to check the image by.
void ApplyEbpPatch(Run& run, const uint8_t* bytes, int32_t length);
void ApplyBdfPatch(Run& run, const uint8_t* bytes, int32_t length);

}  // namespace kresp
