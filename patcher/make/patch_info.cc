/*
 * Recognises the format of a patch from its bytes, lets that format's reader parse them, and
 * prints the facts the reader returns as labelled lines. PrintPatchInfo picks the case, and the
 * Show functions below turn one reader's facts into lines, keeping no state between calls. A
 * PatchError from a reader ends the listing, so the lines printed before it stay on the console,
 * followed by the reason.
 */
#include "patch_info.h"

#include <cstdint>
#include <string>

#include "aps.h"
#include "bdf.h"
#include "bps.h"
#include "digests.h"
#include "ebp.h"
#include "ips.h"
#include "messages.h"
#include "patch_commands.h"
#include "patch_error.h"
#include "ppf.h"
#include "ups.h"
#include "vcdiff.h"

namespace kresp {

namespace {

void Show(Console& console, const Message& text, const std::string& value) {
  Print(console, text, value, TextKind::kCommandLine);
}

// Serves BPS and UPS alike, since both readers return PatchFacts. Empty metadata gets no line.
void ShowChecksummed(Console& console, const PatchFacts& facts) {
  Show(console, msg::kMakePatchSourceSize, std::to_string(facts.sourceSize));
  Show(console, msg::kMakePatchSourceCrc, Crc32Hex(facts.sourceCrc));
  Show(console, msg::kMakePatchTargetSize, std::to_string(facts.targetSize));
  Show(console, msg::kMakePatchTargetCrc, Crc32Hex(facts.targetCrc));
  Show(console, msg::kMakePatchOwnCrc, Crc32Hex(facts.patchCrc));
  if (!facts.metadata.empty()) Show(console, msg::kMakePatchMetadata, facts.metadata);
}

// length covers the IPS part alone, which for an EBP file is less than the whole file.
void ShowIps(Console& console, const uint8_t* bytes, int32_t length) {
  const IpsFacts facts = ReadIpsFile(bytes, length);
  Show(console, msg::kMakePatchRecords, std::to_string(facts.records));
  // A negative truncation means that the patch has none; 0 is a length like any other and is
  // printed.
  if (facts.truncation >= 0) {
    Show(console, msg::kMakePatchTruncation, std::to_string(facts.truncation));
  }
}

void ShowPpf(Console& console, const uint8_t* bytes, int32_t length) {
  const PpfFacts facts = ReadPpf(bytes, length);
  Show(console, msg::kMakePatchFormat, "PPF " + std::to_string(facts.version) + ".0");
  if (!facts.description.empty()) Show(console, msg::kMakePatchDescription, facts.description);
  if (facts.hasSourceSize)
    Show(console, msg::kMakePatchSourceSize, std::to_string(facts.sourceSize));
  if (facts.gi) Print(console, msg::kMakePatchImageGi);
  // blockAt, not blockOffset, tells whether there is a block check: 0 means none.
  if (facts.blockAt != 0) {
    // Only 0x9320 is tested for; whatever else blockOffset holds prints as 0x80A0, so a further
    // offset would need its own case here.
    Show(console, msg::kMakePatchBlockCheck, facts.blockOffset == 0x9320 ? "0x9320" : "0x80A0");
  }
  if (facts.undo) Print(console, msg::kMakePatchUndo);
  Show(console, msg::kMakePatchRecords, std::to_string(facts.records));
  if (!facts.fileId.empty()) Show(console, msg::kMakePatchFileId, facts.fileId);
}

void ShowAps(Console& console, const uint8_t* bytes, int32_t length) {
  const ApsFacts facts = ReadAps(bytes, length);
  Show(console, msg::kMakePatchFormat, facts.gba ? "APS (GBA)" : "APS (N64)");
  if (facts.gba) Show(console, msg::kMakePatchSourceSize, std::to_string(facts.sourceSize));
  if (!facts.description.empty()) Show(console, msg::kMakePatchDescription, facts.description);
  if (facts.n64Header) {
    // sizeof gives the full byte count only while both fields are arrays; as pointers they would
    // print the wrong number of bytes.
    Show(console, msg::kMakePatchCartridge,
         HexBytes(facts.cartridge, sizeof facts.cartridge) + ", " +
             HexBytes(facts.crc, sizeof facts.crc));
  }
  Show(console, msg::kMakePatchTargetSize, std::to_string(facts.targetSize));
  Show(console, msg::kMakePatchRecords, std::to_string(facts.records));
}

void ShowBdf(Console& console, const uint8_t* bytes, int32_t length) {
  const BdfFacts facts = ReadBdf(bytes, length);
  Show(console, msg::kMakePatchTargetSize, std::to_string(facts.targetSize));
  // The three lengths share one line in the order control, diff, extra, such as "120, 4000, 37".
  Show(console, msg::kMakePatchStreams,
       std::to_string(facts.controlLength) + ", " + std::to_string(facts.diffLength) + ", " +
           std::to_string(facts.extraLength));
}

void ShowVcdiff(Console& console, const uint8_t* bytes, int32_t length) {
  // No source is at hand: every window's reach into it is allowed.
  const VcdiffFacts facts = ReadVcdiff(bytes, length, UINT64_MAX);
  Show(console, msg::kMakePatchTargetSize, std::to_string(facts.targetSize));
  Show(console, msg::kMakePatchWindows, std::to_string(facts.windows));
  if (facts.checksums) Print(console, msg::kMakePatchWindowChecks);
  if (facts.compressed) Print(console, msg::kMakePatchLzma);
  if (!facts.appHeader.empty()) Show(console, msg::kMakePatchAppHeader, facts.appHeader);
}

}  // namespace

// Where the format's name is fixed, it is printed before the reader runs, so a damaged patch is
// still named ahead of the reason. PPF and APS name theirs only after reading, because the version
// or the GBA/N64 kind comes from the facts; when their reader throws, the reason stands without a
// format line.
bool PrintPatchInfo(Console& console, const uint8_t* bytes, int32_t length) {
  const PatchFormat format = RecognisePatch(bytes, length);
  try {
    switch (format) {
      case PatchFormat::kNone: break;
      case PatchFormat::kIps:
        Show(console, msg::kMakePatchFormat, "IPS");
        ShowIps(console, bytes, length);
        break;
      case PatchFormat::kBps:
        Show(console, msg::kMakePatchFormat, "BPS");
        ShowChecksummed(console, ReadBps(bytes, length));
        break;
      case PatchFormat::kUps:
        Show(console, msg::kMakePatchFormat, "UPS");
        ShowChecksummed(console, ReadUps(bytes, length));
        break;
      case PatchFormat::kEbp: {
        Show(console, msg::kMakePatchFormat, "EBP");
        // The IPS records come first and the metadata behind them, so the IPS reader is given only
        // the length up to where the metadata begins.
        ShowIps(console, bytes, EbpIpsLength(bytes, length));
        Show(console, msg::kMakePatchMetadata, EbpMetadata(bytes, length));
        break;
      }
      case PatchFormat::kPpf: ShowPpf(console, bytes, length); break;
      case PatchFormat::kAps: ShowAps(console, bytes, length); break;
      case PatchFormat::kBdf:
        Show(console, msg::kMakePatchFormat, "bsdiff (BSDIFF40)");
        ShowBdf(console, bytes, length);
        break;
      case PatchFormat::kVcdiff:
        Show(console, msg::kMakePatchFormat, "xdelta (VCDIFF)");
        ShowVcdiff(console, bytes, length);
        break;
    }
  } catch (const PatchError& error) {
    // Running out of memory says nothing about the patch, so it goes on to the caller instead of
    // being reported as an unusable patch.
    if (IsOutOfMemory(error)) throw;
    Diagnose(console, msg::kMakePatchUnusable);
    Diagnose(console, msg::kErrorText, error.text);
    return false;
  }
  return true;
}

}  // namespace kresp
