#pragma once

#include <cstdint>

#include "run_state.h"

namespace kresp {

// Nesting levels below the top-level script; one more is refused, so that a
// script including itself ends in order.
inline constexpr int32_t kMaxIncludeDepth = 64;

// Runs a script. Depth 0 loads targetPath first and writes outputPath at the
// end; included scripts pass neither.
void DoKRESP(Run& run, int32_t depth, const char* targetPath, const char* scriptPath,
             const char* outputPath);

}  // namespace kresp
