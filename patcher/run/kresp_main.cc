#include "kresp_main.h"

#include <new>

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
  int status = kExitWritten;
  if (argc != 4) {
    Diagnose(console, msg::kUsage);
    status = kExitUsage;
  } else {
    Print(console, msg::kBanner);
    try {
      Run run(console, files);
      DoKRESP(run, argv[1], argv[2], argv[3]);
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
