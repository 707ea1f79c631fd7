#include "hash_commands.h"

#include <memory>

#include "arguments.h"
#include "checksum.h"
#include "diagnosis.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

// Reads the expected value and prints it beside the target's pseudo-hash.
// Returns whether they match.
bool CompareHash(Run& run, const Message& context, const char* args) {
  const char* p = args;
  int32_t expected = 0;
  if (!ScanHex(p, expected)) Refuse(run.console, context, args, msg::kBadArguments);
  const uint32_t actual = ImageHash(run.image.bytes.get(), run.image.length);
  Print(run.console, msg::kHashExpected);
  Print(run.console, msg::kHashValue, static_cast<uint32_t>(expected));
  Print(run.console, msg::kHashActual);
  Print(run.console, msg::kHashValue, actual);
  run.compared = true;
  run.expectedValue = static_cast<uint32_t>(expected);
  run.actualValue = actual;
  return static_cast<uint32_t>(expected) == actual;
}

// Says why the image differs, from what the script that the command line
// names tells of it (read ahead). A script that cannot be read twice, such as
// one from a pipe, tells nothing more.
void ExplainScriptMismatch(Run& run) {
  Expectation expectation;
  std::unique_ptr<InputFile> script;
  if (!run.scriptPath.empty())
    script = run.files.store().Open(run.scriptPath.c_str(), PathSource::kCommandLine);
  if (script && script->Length() >= 0) {
    try {
      expectation = ReadExpectation(*script);
    } catch (const PatchError&) {
      expectation = {};
    }
  }
  if (!expectation.checkValue) expectation.checkValue = run.expectedValue;
  ExplainMismatch(run.console, DiagnoseImage(run.image.bytes.get(),
                                             static_cast<size_t>(run.image.length), expectation));
}

}  // namespace

void DoHashPre(Run& run, const char* args) {
  if (CompareHash(run, msg::kHashPreContext, args)) {
    Print(run.console, msg::kHashPreMatch);
    return;
  }
  ExplainScriptMismatch(run);
  if (!AskYesNo(run.console, msg::kHashPreMismatch, &run.questionUnanswered)) {
    throw PatchError{msg::kStoppedByUser};
  }
}

void DoHashRes(Run& run, const char* args) {
  const bool match = CompareHash(run, msg::kHashResContext, args);
  Print(run.console, match ? msg::kHashResMatch : msg::kHashResMismatch);
  run.resultDiffers = !match;
}

}  // namespace kresp
