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

// A whole run: loads the target, runs the script named on the command line
// and writes the output.
void DoKRESP(Run& run, const char* targetPath, const char* scriptPath, const char* outputPath);

// The handler of \include: the named script runs next, one level deeper,
// and then the line after this one. It only takes note of the name
// (Run::includePath); DoKRESP's loop opens the script once the line is done.
void DoInclude(Run& run, const char* scriptPath);

}  // namespace kresp
