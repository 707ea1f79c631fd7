#pragma once

#include <cstdint>

#include "console.h"

namespace kresp {

// For kresp-make --hash: when the bytes are a patch the patcher applies
// (recognised as kresp recognises one), prints its format and what it
// carries: sizes, checksums, metadata, records. Returns false for a patch
// that cannot be applied, after the reason; true otherwise, also when the
// bytes are no patch and nothing is printed.
bool PrintPatchInfo(Console& console, const uint8_t* bytes, int32_t length);

}  // namespace kresp
