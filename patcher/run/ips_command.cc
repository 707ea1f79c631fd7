#include "ips_command.h"

#include "file_loader.h"
#include "ips.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

void DoIpsO(Run& run, const char* args) {
  LoadedFile patch;
  try {
    patch = LoadWholeFile(run.console, run.files, args);
  } catch (const PatchError&) {
    // The loader printed the path; this level adds its own line.
    Diagnose(run.console, msg::kIpsOContext, args);
    throw;
  }
  try {
    ApplyIps(run.image, patch.bytes.get(), patch.length);
  } catch (PatchError& error) {
    error.file = args;
    throw;
  }
}

}  // namespace kresp
