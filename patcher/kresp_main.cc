/*
 * Runs one command line and turns its outcome into an exit status. A PatchError thrown during the
 * script is printed and gives kExitFailed; usage, success and such a failure all wait for input
 * before returning.
 */
#include "kresp_main.h"

#include "messages.h"
#include "patch_error.h"
#include "run_state.h"
#include "script_runner.h"

int KrespMain(Console& console, FileSystem& files, int argc, const char* const* argv) {
  int status = kExitWritten;
  // argv[0] counts too, so 4 means three arguments.
  if (argc != 4) {
    Print(console, msg::kUsage);
    status = kExitUsage;
  } else {
    Print(console, msg::kBanner);
    Run run(console, files);
    try {
      DoKRESP(run, 0, argv[1], argv[2], argv[3]);
    } catch (const PatchError& error) {
      Print(console, msg::kErrorOccurred);
      Print(console, msg::kErrorText, error.text);
      status = kExitFailed;
    }
    Print(console, msg::kPressEnter);
  }
  console.ReadByte();
  return status;
}
