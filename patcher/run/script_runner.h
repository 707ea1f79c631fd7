#pragma once

#include <cstdint>

#include "run_state.h"

namespace kresp {

// Nesting levels below the top-level script; one more is refused, so that a
// script including itself ends in order.
inline constexpr int32_t kMaxIncludeDepth = 64;

// Scripts opened in one run, the top-level one and every include counted:
// more are refused, so that includes that fan out (each script including
// the next twice) end in order rather than after years.
inline constexpr int64_t kMaxScriptOpenings = 100000;

// Runs a script. Depth 0 loads targetPath first and writes outputPath at the
// end; included scripts pass neither.
void DoKRESP(Run& run, int32_t depth, const char* targetPath, const char* scriptPath,
             const char* outputPath);

}  // namespace kresp
