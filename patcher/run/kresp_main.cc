/*
 * Runs the patcher for one command line and turns what happened into console text, a KrespOutcome
 * and an exit status. RunKresp answers a lone help or version option itself, takes any count but
 * three arguments as a usage error, and otherwise hands a fresh Run to DoKRESP. A PatchError
 * thrown below ends up there: SlipLikely judges its cause, ReportFailure prints it with its
 * details, and the outcome keeps a copy. KrespMain is the same run reduced to its status.
 */
#include "kresp_main.h"

#include <new>
#include <string>
#include <string_view>

#include "messages.h"
#include "run_state.h"
#include "script_runner.h"

namespace kresp {

namespace {

TextKind KindOf(bool fromCommandLine) {
  return fromCommandLine ? TextKind::kCommandLine : TextKind::kShiftJis;
}

// An unknown kind adds no line. Only kOther shows the failure's code, as the named kinds have a
// text of their own.
void DetailFailure(Console& console, FileFailure failure) {
  switch (failure.kind) {
    case FileFailureKind::kUnknown: return;
    case FileFailureKind::kNoSuchFile: return Detail(console, msg::kDetailNoSuchFile);
    case FileFailureKind::kPermissionDenied: return Detail(console, msg::kDetailPermissionDenied);
    case FileFailureKind::kIsFolder: return Detail(console, msg::kDetailIsFolder);
    case FileFailureKind::kEmpty: return Detail(console, msg::kDetailEmptyFile);
    case FileFailureKind::kOther:
      return Detail(console, msg::kDetailSystemError, std::to_string(failure.code));
  }
}

}  // namespace

void ReportError(Console& console, const Message& text) {
  Diagnose(console, msg::kErrorOccurred);
  Diagnose(console, msg::kErrorText, text);
}

void ReportFailure(Console& console, const PatchError& error, bool slipLikely,
                   const char* slipScript) {
  ReportError(console, error.text);
  // Script lines count from 1, so 0 means that the error was given no place in a script.
  if (error.scriptLine > 0) {
    Detail(console, msg::kDetailStoppedAt, error.script, KindOf(error.scriptFromCommandLine));
    Detail(console, msg::kDetailLine, std::to_string(error.scriptLine));
  }
  // The file at fault may be a data file that the script named, so it can appear beside the script
  // itself.
  if (!error.file.empty())
    Detail(console, msg::kDetailFile, error.file, KindOf(error.fileFromCommandLine));
  DetailFailure(console, error.failure);
  if (error.ipsRecord > 0) {
    Detail(console, msg::kDetailIpsRecord, std::to_string(error.ipsRecord));
    Detail(console, msg::kDetailIpsOffset, std::to_string(error.ipsRecordOffset));
  }
  if (slipLikely) Detail(console, msg::kDetailHint, slipScript, TextKind::kCommandLine);
}

// A failure without a script line, such as a target that cannot be opened, is no slip in the
// script and gets no hint.
bool SlipLikely(const PatchError& error) {
  if (error.scriptLine == 0) return false;
  switch (error.text.id) {
    case MessageId::kBadArguments:
    case MessageId::kWriteBeyondEnd:
    case MessageId::kCopyBeyondEnd:
    case MessageId::kWriteOSizeTooLarge:
    case MessageId::kWriteOBeyondTarget:
    case MessageId::kNoBlockAnnounced:
    case MessageId::kWriteISizeTooLarge:
    case MessageId::kWriteIBeyondTarget:
    case MessageId::kIncludeTooDeep: return true;
    // A name that no file has is most likely misspelt.
    case MessageId::kLoadCannotOpen:
    case MessageId::kScriptCannotOpen: return error.failure.kind == FileFailureKind::kNoSuchFile;
    // An inline block's data is the script's own; an IPS file is not.
    case MessageId::kPatchMalformed:
    case MessageId::kIpsRecordMalformed: return error.file.empty();
    default: return false;
  }
}

KrespOutcome RunKresp(Console& console, FileSystem& files, int argc, const char* const* argv) {
  KrespOutcome outcome;
  // Asked for, help and the version are answers, not runs: no wait follows.
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      Print(console, msg::kHelp);
      return outcome;
    }
    if (option == "--version") {
      Print(console, msg::kVersion, KRESP_VERSION);
      Print(console, msg::kLicence);
      return outcome;
    }
  }
  // argc counts the program's own name, so 4 means target, script and output.
  if (argc != 4) {
    Diagnose(console, msg::kUsage);
    // A person at a terminal learns why the program waits; a pipe keeps the
    // usage's bytes as callers have always had them.
    if (console.interactive) Diagnose(console, msg::kPressEnter);
    outcome.status = kExitUsage;
  } else {
    Print(console, msg::kBanner);
    // Declared outside the try block because its check values are read below after a failure too.
    Run run(console, files);
    try {
      DoKRESP(run, argv[1], argv[2], argv[3]);
      // Reached only when DoKRESP returned, so the output has been written even when the status
      // tells of a difference.
      if (run.resultDiffers) outcome.status = kExitResultDiffers;
    } catch (const PatchError& error) {
      outcome.status = kExitFailed;
      outcome.failure = error;
      outcome.slipLikely = SlipLikely(error);
      ReportFailure(console, error, outcome.slipLikely, argv[2]);
    } catch (const std::bad_alloc&) {
      outcome.status = kExitFailed;
      outcome.failure = PatchError{msg::kOutOfMemory};
      ReportError(console, msg::kOutOfMemory);
    }
    // Copied after success and failure alike: a user who declined at a mismatch ends in the catch
    // above, and a front end can still show the values.
    outcome.compared = run.compared;
    outcome.expectedValue = run.expectedValue;
    outcome.actualValue = run.actualValue;
    outcome.questionUnanswered = run.questionUnanswered;
    Print(console, msg::kPressEnter);
  }
  // Both the usage error and the finished run wait here. The byte itself is dropped.
  console.ReadByte();
  return outcome;
}

int KrespMain(Console& console, FileSystem& files, int argc, const char* const* argv) {
  return RunKresp(console, files, argc, argv).status;
}

}  // namespace kresp
