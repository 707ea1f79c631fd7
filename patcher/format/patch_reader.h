#pragma once

#include <cstdint>

#include "messages.h"
#include "patch_error.h"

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

}  // namespace kresp
