#include "kresp_main.h"

#include <new>
#include <string_view>

#include "messages.h"
#include "patch_error.h"
#include "run_state.h"
#include "script_runner.h"

namespace kresp {

void ReportError(Console& console, const Message& text) {
  Diagnose(console, msg::kErrorOccurred);
  Diagnose(console, msg::kErrorText, text.In(console.language));
}

int KrespMain(Console& console, FileSystem& files, int argc, const char* const* argv) {
  // Asked for, help and the version are answers, not runs: no wait follows.
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      Print(console, msg::kHelp);
      return kExitWritten;
    }
    if (option == "--version") {
      Print(console, msg::kVersion, KRESP_VERSION);
      Print(console, msg::kLicence);
      return kExitWritten;
    }
  }
  int status = kExitWritten;
  if (argc != 4) {
    Diagnose(console, msg::kUsage);
    // A person at a terminal learns why the program waits; a pipe keeps the
    // usage's bytes as callers have always had them.
    if (console.interactive) Diagnose(console, msg::kPressEnter);
    status = kExitUsage;
  } else {
    Print(console, msg::kBanner);
    try {
      Run run(console, files);
      DoKRESP(run, 0, argv[1], argv[2], argv[3]);
      if (run.resultDiffers) status = kExitResultDiffers;
    } catch (const PatchError& error) {
      ReportError(console, error.text);
      status = kExitFailed;
    } catch (const std::bad_alloc&) {
      ReportError(console, msg::kOutOfMemory);
      status = kExitFailed;
    }
    Print(console, msg::kPressEnter);
  }
  console.ReadByte();
  return status;
}

}  // namespace kresp
