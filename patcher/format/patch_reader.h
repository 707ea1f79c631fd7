#pragma once

#include <cstdint>
#include <cstring>

#include "digests.h"
#include "messages.h"
#include "patch_error.h"
#include "patch_facts.h"

namespace kresp {

// Reads the body of a BPS or UPS patch: its bytes up to the 12-byte trailer
// of CRC-32s. Every read that would pass the trailer raises PatchError.
struct PatchReader {
  const uint8_t* at;
  const uint8_t* end;

  uint8_t Byte() {
    if (at == end) throw PatchError{msg::kPatchMalformed};
    return *at++;
  }

  // The formats' numbers: seven bits a byte, low first, the top bit ending
  // the number, each further byte adding one more of its place so that no
  // number has two spellings. Numbers past 2^56 are refused: no file is that
  // large, and their sum would overflow.
  uint64_t Number() {
    uint64_t value = 0;
    for (uint64_t place = 1;; place <<= 7) {
      const uint8_t byte = Byte();
      value += (byte & 0x7F) * place;
      if (byte & 0x80) return value;
      if (place >= uint64_t{1} << 49) throw PatchError{msg::kPatchNumberTooLarge};
      value += place << 7;
    }
  }

  uint64_t left() const { return static_cast<uint64_t>(end - at); }
};

// The little-endian CRC-32 at bytes.
inline uint32_t Crc32At(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Whether a patch begins with its format's four-byte magic.
inline bool HasMagic(const uint8_t* patch, int32_t patchLength, const uint8_t (&magic)[4]) {
  return patchLength >= 4 && std::memcmp(patch, magic, 4) == 0;
}

// A patch whose magic, own CRC-32, sizes and trailer were checked: what it
// says of its files, and a reader at its first hunk or action.
struct OpenedPatch {
  PatchFacts facts;
  PatchReader body;
};

// Opens a BPS or UPS patch: the magic, a body that begins with the source's
// and the target's size, then the source's, the target's and the patch's own
// CRC-32. A patch whose own CRC-32 fails (a damaged download) is refused here,
// and so are sizes past what the patcher loads. facts takes the sizes and the
// trailer's values; the reader returned stands behind the sizes.
inline PatchReader OpenChecksummedPatch(const uint8_t* patch, int32_t patchLength,
                                        const uint8_t (&magic)[4], PatchFacts& facts) {
  constexpr int32_t kTrailerBytes = 12;
  if (!HasMagic(patch, patchLength, magic) || patchLength < 4 + kTrailerBytes) {
    throw PatchError{msg::kPatchMalformed};
  }
  const uint8_t* trailer = patch + patchLength - kTrailerBytes;
  if (Crc32(patch, static_cast<size_t>(patchLength - 4)) != Crc32At(trailer + 8)) {
    throw PatchError{msg::kPatchChecksumBad};
  }
  facts.sourceCrc = Crc32At(trailer);
  facts.targetCrc = Crc32At(trailer + 4);
  facts.patchCrc = Crc32At(trailer + 8);
  PatchReader reader{patch + 4, trailer};
  facts.sourceSize = reader.Number();
  facts.targetSize = reader.Number();
  if (facts.sourceSize > kMaxPatchedSize || facts.targetSize > kMaxPatchedSize) {
    throw PatchError{msg::kPatchTooLarge};
  }
  return reader;
}

}  // namespace kresp
