#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kresp {

// The check values that lists of known-good dumps hold: CRC-32 (the one of
// zlib and PNG), MD5 and SHA-1, of a byte stream fed in pieces of any size.
struct Digests {
  // MD5 costs as much again as the others; a caller that shows no MD5 leaves
  // it out.
  bool withMd5 = true;
  uint64_t length = 0;
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t md5[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  uint32_t sha1[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  // MD5 and SHA-1 both work on blocks of 64 bytes; the bytes of the block
  // not yet whole wait here (length % 64 of them).
  uint8_t pending[64] = {};
};

// The finished values: CRC-32 as a number, the others as their bytes (MD5's
// all zero when it was left out).
struct DigestValues {
  uint64_t length = 0;
  uint32_t crc32 = 0;
  uint8_t md5[16] = {};
  uint8_t sha1[20] = {};
};

void AddToDigests(Digests& digests, const uint8_t* bytes, size_t count);

// Takes a copy, so that the stream can go on after its values were read.
DigestValues FinishDigests(Digests digests);

// How HexBytes spells bytes: a digest in lower case and run together, as
// md5sum and sha1sum print it; bytes shown to a script's author in upper
// case, as data lines have them, one blank apart.
enum class HexStyle { kDigest, kSpaced };

std::string HexBytes(const uint8_t* bytes, size_t count, HexStyle style = HexStyle::kDigest);

// CRC-32 of bytes alone, as patch formats carry it.
uint32_t Crc32(const uint8_t* bytes, size_t count);

// CRC-32 in upper-case hex, eight digits, as lists of dumps print it.
std::string Crc32Hex(uint32_t crc32);

// The header of an iNES cartridge image, which lists of known-good dumps
// leave out of their values.
constexpr size_t kInesHeaderLength = 16;
bool HasInesHeader(const uint8_t* bytes, size_t count);

// An image's values, and for an iNES image those without its header too.
struct ImageDigests {
  DigestValues whole;
  std::optional<DigestValues> headerless;
};
ImageDigests DigestsOfImage(const uint8_t* bytes, size_t count, bool withMd5 = true);

}  // namespace kresp
