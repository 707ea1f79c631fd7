#pragma once

#include "console.h"
#include "file_system.h"

namespace kresp {

// Exit statuses of a run, so that a caller can tell success from failure.
inline constexpr int kExitWritten = 0;  // the output was written
// Done without writing anything: kresp-make's --help, --version, --hash and a
// --check that found nothing.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a failure was reported; nothing was written
inline constexpr int kExitUsage = 2;   // the usage text was printed
// The output was written, but the last \hash_res line found another check
// value than the script's: most likely the result is not what its author
// made.
inline constexpr int kExitResultDiffers = 3;

// The end of a failed run of either program: "an error occurred" and the
// failure's text.
void ReportError(Console& console, const Message& text);

// The whole patcher for a command line: usage or banner, the top-level
// script, the report of a failure and the final wait. Returns one of the
// exit statuses above.
int KrespMain(Console& console, FileSystem& files, int argc, const char* const* argv);

}  // namespace kresp
