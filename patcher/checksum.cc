#include "checksum.h"

#include "arguments.h"
#include "messages.h"
#include "patch_error.h"

namespace {

// The first 16 bytes, a cartridge image's header, never count.
constexpr int32_t kHashedFrom = 16;

// One line of at most this many bytes is judged at a time.
constexpr int kAnswerBytes = 63;

// Reads the expected value and prints it beside the target's pseudo-hash.
// Returns whether they match.
bool CompareHash(Run& run, const char* context, const char* args) {
  const char* p = args;
  int32_t expected = 0;
  if (!ScanHex(p, expected)) {
    Print(run.console, context, args);
    throw PatchError{msg::kBadArguments};
  }
  const int32_t count = run.image.length - kHashedFrom;
  const uint32_t actual = count > 0 ? PseudoHash(run.image.bytes + kHashedFrom, count) : 0;
  Print(run.console, msg::kHashExpected);
  Print(run.console, msg::kHashValue, static_cast<uint32_t>(expected));
  Print(run.console, msg::kHashActual);
  Print(run.console, msg::kHashValue, actual);
  return static_cast<uint32_t>(expected) == actual;
}

}  // namespace

uint32_t PseudoHash(const uint8_t* bytes, int32_t count) {
  uint32_t h = 0;
  for (int32_t i = 0; i < count; ++i) h = h * 137u + bytes[i];
  return h & 0xFFFFFFu;
}

bool AskYesNo(Console& console) {
  for (;;) {
    int first = console.ReadByte();
    if (first < 0) return false;
    // The rest of the line, up to the read's limit, is taken and not looked at.
    int c = first;
    for (int taken = 1; c != '\n' && taken < kAnswerBytes; ++taken) {
      c = console.ReadByte();
      if (c < 0) break;
    }
    if (first == 'y' || first == 'Y') return true;
    if (first == 'n' || first == 'N') return false;
  }
}

void DoHashPre(Run& run, const char* args) {
  if (CompareHash(run, msg::kHashPreContext, args)) {
    Print(run.console, msg::kHashPreMatch);
    return;
  }
  Print(run.console, msg::kHashPreMismatch);
  if (!AskYesNo(run.console)) throw PatchError{msg::kStoppedByUser};
}

void DoHashRes(Run& run, const char* args) {
  const bool match = CompareHash(run, msg::kHashResContext, args);
  Print(run.console, match ? msg::kHashResMatch : msg::kHashResMismatch);
}
