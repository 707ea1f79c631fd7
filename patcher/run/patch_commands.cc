/*
 * Recognises patch files by their bytes and applies them to the run's image, either in a script's
 * place or for a command inside a script. Both ways meet in ApplyPatch, which picks the applier:
 * ApplyPatchInScriptsPlace learns the format from RecognisePatch, while DoPatchO is told it by the
 * command. BPS and UPS patches pass through ApplyChecked, which compares the source before
 * applying and the result afterwards. Failures leave as a PatchError, which gets the file's name
 * on the way out unless the user stopped the run.
 */
#include "patch_commands.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "aps.h"
#include "bdf.h"
#include "bps.h"
#include "diagnosis.h"
#include "digests.h"
#include "ebp.h"
#include "file_loader.h"
#include "ips.h"
#include "messages.h"
#include "more_patch_formats.h"
#include "patch_error.h"
#include "ppf.h"
#include "ups.h"
#include "vcdiff.h"

namespace kresp {

namespace {

void ShowFile(Run& run, const Message& heading, uint64_t size, uint32_t crc) {
  Print(run.console, heading);
  Print(run.console, msg::kPatchSize, std::to_string(size), TextKind::kCommandLine);
  Print(run.console, msg::kPatchCrc, Crc32Hex(crc), TextKind::kCommandLine);
}

// Asks, as \hash_pre does, whether to go on with an image that is not the
// patch's source.
void CheckSource(Run& run, const PatchFacts& facts) {
  const uint64_t length = static_cast<uint64_t>(run.image.length);
  const uint32_t crc = Crc32(run.image.bytes.get(), length);
  if (IsPatchSource(facts, length, crc)) return;
  // Tested only after the source test has failed, so an image that is both the patch's source and
  // its target is not refused as already patched.
  if (facts.targetSize == length && facts.targetCrc == crc) {
    throw PatchError{msg::kPatchAlreadyApplied};
  }
  ShowFile(run, msg::kPatchSourceExpected, facts.sourceSize, facts.sourceCrc);
  ShowFile(run, msg::kPatchSourceActual, length, crc);
  // Printed before the question, so that the user has the likely explanation when answering.
  ExplainMismatch(run.console,
                  DiagnoseImage(run.image.bytes.get(), length, ExpectationOfPatch(facts)));
  if (!AskYesNo(run.console, msg::kHashPreMismatch, &run.questionUnanswered)) {
    throw PatchError{msg::kStoppedByUser};
  }
}

void ApplyChecked(Run& run, PatchFormat format, const uint8_t* bytes, int32_t length) {
  // Opened once: the patch's own CRC-32 runs over all of it.
  const OpenedPatch patch =
      format == PatchFormat::kBps ? OpenBps(bytes, length) : OpenUps(bytes, length);
  // Has to come before the applier, which changes run.image: afterwards the source's size and
  // CRC-32 could no longer be taken from it.
  CheckSource(run, patch.facts);
  const bool matches =
      format == PatchFormat::kBps ? ApplyBps(run.image, patch) : ApplyUps(run.image, patch);
  // A wrong result is not thrown. The run goes on, and if the flag is still set at its end, the
  // exit status is kExitResultDiffers.
  if (!matches) {
    Print(run.console, msg::kPatchResultDiffers);
    run.resultDiffers = true;
  }
}

// The two try blocks treat failures differently: one in loading gets the command's own context
// line at once, while one in applying carries the file's name up to the final report.
void DoPatchO(Run& run, const Message& context, PatchFormat format, const char* args) {
  LoadedFile patch;
  try {
    patch = LoadWholeFile(run.console, run.files, args);
  } catch (const PatchError&) {
    Diagnose(run.console, context, args);
    throw;
  }
  try {
    ApplyPatch(run, format, patch.bytes.get(), patch.length);
  } catch (PatchError& error) {
    // A user's no is not the file's fault, so that error keeps no file name from here.
    if (error.text.id != MessageId::kStoppedByUser) error.file = args;
    throw;
  }
}

bool BeginsWith(const uint8_t* bytes, int32_t length, const char* magic) {
  const size_t size = std::strlen(magic);
  // The length is compared first, so that memcmp does not read past the end of a short file.
  return static_cast<size_t>(length) >= size && std::memcmp(bytes, magic, size) == 0;
}

}  // namespace

bool BeginsLikePatch(const uint8_t* head, int32_t length) {
  // Each format's magic, or its first five bytes.
  constexpr const char* kMagics[] = {"PATCH", "BPS1", "UPS1", "PPF", "APS1", "BSDIF"};
  return std::any_of(std::begin(kMagics), std::end(kMagics),
                     [&](const char* magic) { return BeginsWith(head, length, magic); }) ||
         HasVcdiffHeader(head, length);
}

// The header tests come first, and the two that must follow the IPS records come last. EBP is
// tried only once the file as a whole has proved not to be an IPS patch.
PatchFormat RecognisePatch(const uint8_t* bytes, int32_t length) {
  if (HasBpsHeader(bytes, length)) return PatchFormat::kBps;
  if (HasUpsHeader(bytes, length)) return PatchFormat::kUps;
  if (HasPpfHeader(bytes, length)) return PatchFormat::kPpf;
  if (HasApsHeader(bytes, length)) return PatchFormat::kAps;
  if (HasBdfHeader(bytes, length)) return PatchFormat::kBdf;
  if (HasVcdiffHeader(bytes, length)) return PatchFormat::kVcdiff;
  if (IsIpsPatchFile(bytes, length)) return PatchFormat::kIps;
  if (EbpIpsLength(bytes, length) > 0) return PatchFormat::kEbp;
  return PatchFormat::kNone;
}

void ApplyPatch(Run& run, PatchFormat format, const uint8_t* bytes, int32_t length) {
  switch (format) {
    // ApplyPatchInScriptsPlace returns before calling with this value, and the commands name a
    // real format.
    case PatchFormat::kNone: break;
    case PatchFormat::kIps: ApplyIpsFile(run.image, bytes, length); break;
    case PatchFormat::kBps:
    case PatchFormat::kUps: ApplyChecked(run, format, bytes, length); break;
    case PatchFormat::kEbp: ApplyEbpPatch(run, bytes, length); break;
    case PatchFormat::kPpf: ApplyPpfPatch(run, bytes, length); break;
    case PatchFormat::kAps: ApplyApsPatch(run, bytes, length); break;
    case PatchFormat::kBdf: ApplyBdfPatch(run, bytes, length); break;
    case PatchFormat::kVcdiff: ApplyVcdiff(run.image, bytes, length); break;
  }
}

bool ApplyPatchInScriptsPlace(Run& run, const char* path) {
  // A look at the first bytes first, so that a script is not read twice.
  // Only a file of measured length is looked at: a read from a pipe would
  // take bytes the script run needs, and no patch is shorter than 8 bytes.
  {
    // Opening through run.files records the file's identity, so WriteOutput will refuse to replace
    // it, whether it proves to be a patch or a script.
    std::unique_ptr<InputFile> file = run.files.Open(path, PathSource::kCommandLine);
    // A file that cannot be opened is no error yet: on false the caller runs the path as a script,
    // and OpenScript reports the failure.
    if (!file || file->Length() < 8) return false;
    uint8_t head[5];
    const ptrdiff_t got = file->Read(head, sizeof head);
    if (got <= 0) return false;
    // Fewer than five bytes may have arrived, so only the count really read is examined.
    const auto length = static_cast<int32_t>(got);
    if (!BeginsLikePatch(head, length)) return false;
  }
  ViewedFile patch;
  // The first bytes looked like a patch's, so a failure to read the file now is thrown instead of
  // leaving the path to the script runner.
  switch (ViewWholeFile(run.files, path, PathSource::kCommandLine, patch)) {
    case ReadResult::kCannotOpen:
      throw PatchError{msg::kScriptCannotOpen, path, true, patch.copy.failure};
    case ReadResult::kCannotRead:
      throw PatchError{msg::kScriptCannotRead, path, true, patch.copy.failure};
    case ReadResult::kNoMemory: throw PatchError{msg::kOutOfMemory};
    case ReadResult::kOk: break;
  }
  const auto length = static_cast<int32_t>(patch.bytes.size());
  const PatchFormat format = RecognisePatch(patch.bytes.data(), length);
  // A script that begins "PATCH" passes the first look but is neither a whole IPS nor an EBP
  // patch, so it ends here and is run as a script.
  if (format == PatchFormat::kNone) return false;
  try {
    ApplyPatch(run, format, patch.bytes.data(), length);
  } catch (PatchError& error) {
    // A file name set deeper down is kept. The flag makes the report print this path as
    // command-line text instead of Shift-JIS.
    if (error.text.id != MessageId::kStoppedByUser && error.file.empty()) {
      error.file = path;
      error.fileFromCommandLine = true;
    }
    throw;
  }
  return true;
}

void DoBpsO(Run& run, const char* args) {
  DoPatchO(run, msg::kBpsOContext, PatchFormat::kBps, args);
}

void DoUpsO(Run& run, const char* args) {
  DoPatchO(run, msg::kUpsOContext, PatchFormat::kUps, args);
}

// Unlike the BPS and UPS commands, this one reaches its applier without CheckSource, so it asks no
// question about the image.
void DoXdeltaO(Run& run, const char* args) {
  DoPatchO(run, msg::kXdeltaOContext, PatchFormat::kVcdiff, args);
}

}  // namespace kresp
