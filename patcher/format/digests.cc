/*
 * Computes CRC-32, SHA-1 and, when wanted, MD5 side by side over a byte stream. AddToDigests cuts
 * the input into pieces, and AddPiece runs each through the CRC register and then through whole
 * 64-byte blocks, keeping the remainder in the Digests until later bytes complete it.
 * FinishDigests pads that remainder, hashes the last one or two blocks and writes the values out
 * as bytes. CRC-32 and SHA-1 try an accelerated form first and fall back to the portable one
 * defined here. DigestsOfImage drives the whole sequence, a second time past the header for an
 * iNES image.
 */
#include "digests.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "digest_blocks.h"

namespace kresp {

namespace {

// Eight tables, so that CRC-32 takes eight bytes per step: table k gives a
// byte's share k bytes further on.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<uint32_t, 256>, 8> tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One turn per bit, lowest first, as the bit-reflected polynomial requires.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (size_t n = 0; n < 256; ++n) {
      const uint32_t c = tables[k - 1][n];
      // Moves the entry one zero byte further: its low byte goes through table 0 and the rest
      // shifts down. Table k therefore needs table k - 1 complete.
      tables[k][n] = (c >> 8) ^ tables[0][c & 0xFFu];
    }
  }
  return tables;
}
constexpr auto kCrcTables = MakeCrcTables();

// n must lie in 1 to 31, since a shift by 32 is undefined; the rounds here pass 1 to 30.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t LittleEndian32(const uint8_t* p) {
  // The top byte is widened to unsigned first, because as an int its shift by 24 could reach the
  // sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// RFC 1321, section 3.4, one step at a time.
void Md5Block(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LittleEndian32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // The new value replaces a in place. The calls below rotate the order of the four variables
  // instead of moving values between them, so the argument order of each call matters.
  auto step = [](uint32_t& a, uint32_t b, uint32_t f, uint32_t x, uint32_t t, int s) {
    a = b + RotateLeft(a + f + x + t, s);
  };
  auto ff = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, uint32_t t, int s) {
    // Picks c where a bit of b is 1 and d where it is 0, without needing ~b.
    step(a, b, d ^ (b & (c ^ d)), x[k], t, s);
  };
  auto gg = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, uint32_t t, int s) {
    step(a, b, c ^ (d & (b ^ c)), x[k], t, s);
  };
  auto hh = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, uint32_t t, int s) {
    step(a, b, b ^ c ^ d, x[k], t, s);
  };
  auto ii = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, uint32_t t, int s) {
    step(a, b, c ^ (b | ~d), x[k], t, s);
  };
  // The constants are floor(2^32 * abs(sin(i + 1))).
  ff(a, b, c, d, 0, 0xd76aa478, 7), ff(d, a, b, c, 1, 0xe8c7b756, 12);
  ff(c, d, a, b, 2, 0x242070db, 17), ff(b, c, d, a, 3, 0xc1bdceee, 22);
  ff(a, b, c, d, 4, 0xf57c0faf, 7), ff(d, a, b, c, 5, 0x4787c62a, 12);
  ff(c, d, a, b, 6, 0xa8304613, 17), ff(b, c, d, a, 7, 0xfd469501, 22);
  ff(a, b, c, d, 8, 0x698098d8, 7), ff(d, a, b, c, 9, 0x8b44f7af, 12);
  ff(c, d, a, b, 10, 0xffff5bb1, 17), ff(b, c, d, a, 11, 0x895cd7be, 22);
  ff(a, b, c, d, 12, 0x6b901122, 7), ff(d, a, b, c, 13, 0xfd987193, 12);
  ff(c, d, a, b, 14, 0xa679438e, 17), ff(b, c, d, a, 15, 0x49b40821, 22);
  gg(a, b, c, d, 1, 0xf61e2562, 5), gg(d, a, b, c, 6, 0xc040b340, 9);
  gg(c, d, a, b, 11, 0x265e5a51, 14), gg(b, c, d, a, 0, 0xe9b6c7aa, 20);
  gg(a, b, c, d, 5, 0xd62f105d, 5), gg(d, a, b, c, 10, 0x02441453, 9);
  gg(c, d, a, b, 15, 0xd8a1e681, 14), gg(b, c, d, a, 4, 0xe7d3fbc8, 20);
  gg(a, b, c, d, 9, 0x21e1cde6, 5), gg(d, a, b, c, 14, 0xc33707d6, 9);
  gg(c, d, a, b, 3, 0xf4d50d87, 14), gg(b, c, d, a, 8, 0x455a14ed, 20);
  gg(a, b, c, d, 13, 0xa9e3e905, 5), gg(d, a, b, c, 2, 0xfcefa3f8, 9);
  gg(c, d, a, b, 7, 0x676f02d9, 14), gg(b, c, d, a, 12, 0x8d2a4c8a, 20);
  hh(a, b, c, d, 5, 0xfffa3942, 4), hh(d, a, b, c, 8, 0x8771f681, 11);
  hh(c, d, a, b, 11, 0x6d9d6122, 16), hh(b, c, d, a, 14, 0xfde5380c, 23);
  hh(a, b, c, d, 1, 0xa4beea44, 4), hh(d, a, b, c, 4, 0x4bdecfa9, 11);
  hh(c, d, a, b, 7, 0xf6bb4b60, 16), hh(b, c, d, a, 10, 0xbebfbc70, 23);
  hh(a, b, c, d, 13, 0x289b7ec6, 4), hh(d, a, b, c, 0, 0xeaa127fa, 11);
  hh(c, d, a, b, 3, 0xd4ef3085, 16), hh(b, c, d, a, 6, 0x04881d05, 23);
  hh(a, b, c, d, 9, 0xd9d4d039, 4), hh(d, a, b, c, 12, 0xe6db99e5, 11);
  hh(c, d, a, b, 15, 0x1fa27cf8, 16), hh(b, c, d, a, 2, 0xc4ac5665, 23);
  ii(a, b, c, d, 0, 0xf4292244, 6), ii(d, a, b, c, 7, 0x432aff97, 10);
  ii(c, d, a, b, 14, 0xab9423a7, 15), ii(b, c, d, a, 5, 0xfc93a039, 21);
  ii(a, b, c, d, 12, 0x655b59c3, 6), ii(d, a, b, c, 3, 0x8f0ccc92, 10);
  ii(c, d, a, b, 10, 0xffeff47d, 15), ii(b, c, d, a, 1, 0x85845dd1, 21);
  ii(a, b, c, d, 8, 0x6fa87e4f, 6), ii(d, a, b, c, 15, 0xfe2ce6e0, 10);
  ii(c, d, a, b, 6, 0xa3014314, 15), ii(b, c, d, a, 13, 0x4e0811a1, 21);
  ii(a, b, c, d, 4, 0xf7537e82, 6), ii(d, a, b, c, 11, 0xbd3af235, 10);
  ii(c, d, a, b, 2, 0x2ad7d2bb, 15), ii(b, c, d, a, 9, 0xeb86d391, 21);
  // The block's result is added to the state it started from, which chains each block to those
  // before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Sha1Blocks(uint32_t state[5], const uint8_t* blocks, size_t count) {
  // A false return leaves the state untouched, so the portable form can start from the same
  // values.
  if (!Sha1BlocksAccelerated(state, blocks, count)) Sha1BlocksPortable(state, blocks, count);
}

void HashBlocks(Digests& digests, const uint8_t* blocks, size_t count) {
  if (digests.withMd5) {
    for (size_t i = 0; i < count; ++i) Md5Block(digests.md5, blocks + 64 * i);
  }
  Sha1Blocks(digests.sha1, blocks, count);
}

}  // namespace

uint32_t Crc32Portable(uint32_t crc, const uint8_t* bytes, size_t count) {
  const auto& t = kCrcTables;
  for (; count >= 8; bytes += 8, count -= 8) {
    const uint32_t low = crc ^ (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                (static_cast<uint32_t>(bytes[3]) << 24));
    // The first byte has seven more after it in this step, so it takes table 7, and the last takes
    // table 0. The register is folded into the first four bytes only, as it is 32 bits wide.
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
  }
  for (size_t i = 0; i < count; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// FIPS 180-4, section 6.1.2, with the schedule kept as 16 words that each
// round renews.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = BigEndian32(blocks + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // f is passed by value, so it is worked out from b, c and d before the round shifts them
    // along.
    auto round = [&](int i, uint32_t f, uint32_t k) {
      if (i >= 16) {
        // Slot i % 16 still holds word i - 16 when it is read here, and is then overwritten with
        // word i. Round 16, for example, combines words 13, 8, 2 and 0 and stores into slot 0.
        w[i % 16] = RotateLeft(w[(i - 3) % 16] ^ w[(i - 8) % 16] ^ w[(i - 14) % 16] ^ w[i % 16], 1);
      }
      const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i % 16];
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = t;
    };
    for (int i = 0; i < 20; ++i) round(i, d ^ (b & (c ^ d)), 0x5A827999u);
    for (int i = 20; i < 40; ++i) round(i, b ^ c ^ d, 0x6ED9EBA1u);
    for (int i = 40; i < 60; ++i) round(i, (b & c) | (d & (b | c)), 0x8F1BBCDCu);
    for (int i = 60; i < 80; ++i) round(i, b ^ c ^ d, 0xCA62C1D6u);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

namespace {

// A whole image goes through in pieces of this many bytes. A browser's
// WebAssembly engine puts a function's optimised code to work only from its
// next call on: one call over the whole image would run in its first, far
// slower code from start to end.
constexpr size_t kPieceBytes = 64 << 10;

void AddPiece(Digests& digests, const uint8_t* bytes, size_t count) {
  // On false the register is unchanged, so the portable form carries on from it; short pieces can
  // end up here too.
  if (!Crc32Accelerated(digests.crc, bytes, count)) {
    digests.crc = Crc32Portable(digests.crc, bytes, count);
  }
  // Must be read before length grows, as length is the only record of how many bytes are pending.
  size_t waiting = digests.length % 64;
  digests.length += count;
  if (waiting > 0) {
    // Takes just enough to fill the block. With 60 bytes waiting and 10 arriving, 4 complete the
    // block and the other 6 become the new pending bytes.
    const size_t taken = count < 64 - waiting ? count : 64 - waiting;
    for (size_t i = 0; i < taken; ++i) digests.pending[waiting + i] = bytes[i];
    bytes += taken;
    count -= taken;
    waiting += taken;
    // Still short of a block: all the input is now pending, and hashing waits for more.
    if (waiting < 64) return;
    HashBlocks(digests, digests.pending, 1);
  }
  // Whole blocks are hashed straight from the caller's buffer, without passing through pending.
  HashBlocks(digests, bytes, count / 64);
  bytes += count - count % 64;
  // count was not reduced with bytes above, so count % 64 is still the size of the remainder.
  for (size_t i = 0; i < count % 64; ++i) digests.pending[i] = bytes[i];
}

}  // namespace

void AddToDigests(Digests& digests, const uint8_t* bytes, size_t count) {
  // piece is set at the top of the body, before the loop's step uses it. A count of 0 changes
  // nothing.
  for (size_t piece; count > 0; bytes += piece, count -= piece) {
    piece = std::min(count, kPieceBytes);
    AddPiece(digests, bytes, piece);
  }
}

DigestValues FinishDigests(Digests digests) {
  DigestValues values;
  values.length = digests.length;
  values.crc32 = ~digests.crc;
  // Both pad alike: one 1 bit, zeros up to 8 bytes short of a block, then the
  // length in bits, which MD5 writes little-endian and SHA-1 big-endian.
  const uint64_t bits = digests.length * 8;
  const size_t waiting = digests.length % 64;
  uint8_t tail[128] = {};
  for (size_t i = 0; i < waiting; ++i) tail[i] = digests.pending[i];
  tail[waiting] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes of room: 55 waiting bytes fill one block
  // exactly, while 56 need a second.
  const size_t tailLength = waiting < 56 ? 64 : 128;
  uint8_t* md5Tail = tail;
  uint8_t sha1Tail[128];
  // Copied before the length goes in, because the two digests differ only in its byte order.
  for (size_t i = 0; i < tailLength; ++i) sha1Tail[i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    md5Tail[tailLength - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    // For a 3-byte stream, bits is 24: MD5 gets that byte at tail position 56, SHA-1 at position
    // 63.
    sha1Tail[tailLength - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  Sha1Blocks(digests.sha1, sha1Tail, tailLength / 64);
  for (int i = 0; i < 20; ++i) {
    // SHA-1 words come out highest byte first, so byte 0 is shifted by 24; MD5's below come out
    // lowest byte first.
    values.sha1[i] = static_cast<uint8_t>(digests.sha1[i / 4] >> (8 * (3 - i % 4)));
  }
  if (digests.withMd5) {
    for (size_t offset = 0; offset < tailLength; offset += 64) {
      Md5Block(digests.md5, md5Tail + offset);
    }
    for (int i = 0; i < 16; ++i) {
      values.md5[i] = static_cast<uint8_t>(digests.md5[i / 4] >> (8 * (i % 4)));
    }
  }
  return values;
}

std::string HexBytes(const uint8_t* bytes, size_t count, HexStyle style) {
  const bool spaced = style == HexStyle::kSpaced;
  const char* const digits = spaced ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  // Three characters per byte covers the spaced style, which needs one fewer in all; the digest
  // style uses two.
  hex.reserve(3 * count);
  for (size_t i = 0; i < count; ++i) {
    if (spaced && i > 0) hex += ' ';
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0xF];
  }
  return hex;
}

std::string Crc32Hex(uint32_t crc32) {
  // Eight digits and the terminating NUL. Small values are padded, so 0x1A gives "0000001A".
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(crc32));
  return digits;
}

bool HasInesHeader(const uint8_t* bytes, size_t count) {
  // The length is tested first, so a shorter input is never read past its end.
  return count >= kInesHeaderLength && bytes[0] == 'N' && bytes[1] == 'E' && bytes[2] == 'S' &&
         bytes[3] == 0x1A;
}

ImageDigests DigestsOfImage(const uint8_t* bytes, size_t count, bool withMd5) {
  auto of = [withMd5](const uint8_t* from, size_t length) {
    Digests digests;
    // Set before any bytes are added, since MD5 cannot catch up on blocks it skipped.
    digests.withMd5 = withMd5;
    AddToDigests(digests, from, length);
    return FinishDigests(digests);
  };
  ImageDigests digests{of(bytes, count), std::nullopt};
  if (HasInesHeader(bytes, count)) {
    // An image of exactly 16 bytes still gets headerless values, those of an empty stream.
    digests.headerless = of(bytes + kInesHeaderLength, count - kInesHeaderLength);
  }
  return digests;
}

}  // namespace kresp
