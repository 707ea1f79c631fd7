/*
 * Applies PPF, APS, EBP and bsdiff patches to the run's image. The PPF and APS functions first
 * read the patch's facts and compare them with the image; on a difference they print the expected
 * and the actual values and call AskToGoOn, which throws unless the answer is yes. The image
 * therefore reaches ApplyPpf or ApplyAps only after a match, a yes, or when the patch has nothing
 * to compare. EBP and bsdiff patches go to their appliers without a question.
 */
#include "more_patch_formats.h"

#include <cstring>
#include <string>

#include "aps.h"
#include "bdf.h"
#include "digests.h"
#include "ebp.h"
#include "ips.h"
#include "messages.h"
#include "patch_error.h"
#include "ppf.h"

namespace kresp {

namespace {

void AskToGoOn(Run& run) {
  if (!AskYesNo(run.console, msg::kHashPreMismatch, &run.questionUnanswered)) {
    throw PatchError{msg::kStoppedByUser};
  }
}

// Fills the text from the right, four bits a digit, and drops higher bits that do not fit:
// Hex(0x2B, 4) gives "002B", and Hex(0x12345, 4) gives "2345".
std::string Hex(uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = kDigits[value & 15];
  return text;
}

std::string BlockCrc(uint32_t offset, uint16_t crc) {
  return "0x" + Hex(offset, 6) + ": CRC16 " + Hex(crc, 4);
}

// The parameters are references to arrays, so sizeof yields 3 and 8 here; with plain pointers it
// would yield the pointer's size.
std::string Cartridge(const uint8_t (&cartridge)[3], const uint8_t (&crc)[8]) {
  return HexBytes(cartridge, sizeof cartridge) + ", " + HexBytes(crc, sizeof crc);
}

}  // namespace

void ApplyPpfPatch(Run& run, const uint8_t* bytes, int32_t length) {
  const PpfFacts facts = ReadPpf(bytes, length);
  const int32_t imageLength = run.image.length;
  // Every fault of the patch before the question.
  if (facts.end > static_cast<uint64_t>(imageLength)) throw PatchError{msg::kPatchOutOfBounds};
  const bool sizeDiffers =
      facts.hasSourceSize && facts.sourceSize != static_cast<uint32_t>(imageLength);
  const bool blockDiffers = !PpfBlockMatches(facts, bytes, run.image.bytes.get(), imageLength);
  if (sizeDiffers) {
    Print(run.console, msg::kPatchSourceExpected);
    Print(run.console, msg::kPatchSize, std::to_string(facts.sourceSize), TextKind::kCommandLine);
    Print(run.console, msg::kPatchSourceActual);
    Print(run.console, msg::kPatchSize, std::to_string(imageLength), TextKind::kCommandLine);
  }
  if (blockDiffers) {
    Print(run.console, msg::kPatchCheckBlockDiffers, "0x" + Hex(facts.blockOffset, 4),
          TextKind::kCommandLine);
  }
  // Both differences are printed before the single question, so that the user decides once,
  // knowing everything.
  if (sizeDiffers || blockDiffers) AskToGoOn(run);
  ApplyPpf(run.image, bytes, length);
}

void ApplyApsPatch(Run& run, const uint8_t* bytes, int32_t length) {
  const ApsFacts facts = ReadAps(bytes, length);
  const uint8_t* image = run.image.bytes.get();
  const int32_t imageLength = run.image.length;
  if (facts.gba) {
    ApsMismatch source, target;
    // The false asks about the patch's source, the true below about its target. Only an image that
    // fails as the source and passes as the target counts as already patched; one that fails as
    // both leads to the question.
    if (FindApsGbaMismatch(facts, bytes, image, imageLength, false, source)) {
      if (!FindApsGbaMismatch(facts, bytes, image, imageLength, true, target)) {
        throw PatchError{msg::kPatchAlreadyApplied};
      }
      Print(run.console, msg::kPatchSourceExpected);
      Print(run.console, msg::kPatchSize, std::to_string(facts.sourceSize), TextKind::kCommandLine);
      // Equal CRCs leave no differing block to show, so then only the sizes are printed.
      if (source.expected != source.actual) {
        Print(run.console, msg::kPatchBlockCrc16, BlockCrc(source.offset, source.expected),
              TextKind::kCommandLine);
      }
      Print(run.console, msg::kPatchSourceActual);
      Print(run.console, msg::kPatchSize, std::to_string(imageLength), TextKind::kCommandLine);
      if (source.expected != source.actual) {
        Print(run.console, msg::kPatchBlockCrc16, BlockCrc(source.offset, source.actual),
              TextKind::kCommandLine);
      }
      AskToGoOn(run);
    }
  } else if (facts.n64Header) {
    uint8_t cartridge[3], crc[8];
    ReadN64Header(facts, image, imageLength, cartridge, crc);
    if (std::memcmp(cartridge, facts.cartridge, 3) != 0 || std::memcmp(crc, facts.crc, 8) != 0) {
      Print(run.console, msg::kPatchSourceExpected);
      Print(run.console, msg::kPatchCartridge, Cartridge(facts.cartridge, facts.crc),
            TextKind::kCommandLine);
      Print(run.console, msg::kPatchSourceActual);
      Print(run.console, msg::kPatchCartridge, Cartridge(cartridge, crc), TextKind::kCommandLine);
      AskToGoOn(run);
    }
  }
  // A false result does not stop the run: the output is still written, and the flag turns the exit
  // status into kExitResultDiffers.
  if (!ApplyAps(run.image, bytes, length)) {
    Print(run.console, msg::kPatchBlockResultDiffers);
    run.resultDiffers = true;
  }
}

void ApplyEbpPatch(Run& run, const uint8_t* bytes, int32_t length) {
  const int32_t ipsLength = EbpIpsLength(bytes, length);
  // A length of 0 means that the bytes hold no EBP patch. Otherwise it covers the IPS part alone,
  // which keeps the JSON behind it away from ApplyIps.
  if (ipsLength == 0) throw PatchError{msg::kPatchMalformed};
  ApplyIps(run.image, bytes, ipsLength);
}

void ApplyBdfPatch(Run& run, const uint8_t* bytes, int32_t length) {
  ApplyBdf(run.image, bytes, length);
}

}  // namespace kresp
