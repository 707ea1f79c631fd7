#pragma once

#include <cstdint>
#include <optional>

#include "console.h"
#include "file_system.h"
#include "patch_error.h"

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

// The same for a PatchError, then its details: where it stopped, the file
// and why it could not be used, the IPS record, and a hint to check
// slipScript (a command-line name) when a slip in it is the likely cause.
void ReportFailure(Console& console, const PatchError& error, bool slipLikely,
                   const char* slipScript);

// Whether a failure most likely comes from a slip in the script (a wrong
// argument, a misspelt name, a block without its command), which
// kresp-make --check finds.
bool SlipLikely(const PatchError& error);

// How a run of the patcher ended, for a front end that shows it in its own
// words: what the console showed, as data.
struct KrespOutcome {
  int status = kExitWritten;
  // Why the run failed (its text's id and every known fact), when it did.
  std::optional<PatchError> failure;
  bool slipLikely = false;
  // The check values of the last \hash_pre or \hash_res line, if any.
  bool compared = false;
  uint32_t expectedValue = 0;
  uint32_t actualValue = 0;
  // \hash_pre's question found the end of input: nobody answered it.
  bool questionUnanswered = false;
};

// The whole patcher for a command line: usage or banner, the top-level
// script, the report of a failure and the final wait.
KrespOutcome RunKresp(Console& console, FileSystem& files, int argc, const char* const* argv);

// The same, returning one of the exit statuses above.
int KrespMain(Console& console, FileSystem& files, int argc, const char* const* argv);

}  // namespace kresp
