#pragma once

#include <cstdint>

#include "run_state.h"

namespace kresp {

// Nesting levels below the top-level script; one more is refused, so that a
// script including itself ends in order.
inline constexpr int32_t kMaxIncludeDepth = 64;

// A whole run: loads the target, runs the script named on the command line
// and writes the output.
void DoKRESP(Run& run, const char* targetPath, const char* scriptPath, const char* outputPath);

// The handler of \include: runs the named script here, one level deeper.
void DoInclude(Run& run, const char* scriptPath);

}  // namespace kresp
