/*
 * Computes CRC-32, MD5 and SHA-1 of a byte stream in one pass. AddToDigests may be called with
 * pieces of any size: it updates the CRC byte by byte and feeds both hashes whole 64-byte blocks,
 * keeping a partial block in the shared state between calls. FinishDigests takes that state by
 * value, pads and hashes the last partial block, and turns the words into bytes in the order each
 * standard prints them. HexBytes makes such bytes readable.
 */
#include "digests.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // 0xEDB88320 is the CRC-32 polynomial with its bits reversed, so bits leave at the low end.
    // For n = 128, seven shifts bring c to 1 and the eighth gives table[128] = 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// n must lie between 1 and 31, as shifting a 32-bit value by 32 is undefined. The callers pass 1,
// 5, 30 or an MD5 shift between 4 and 23.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t LittleEndian32(const uint8_t* p) {
  // The top byte is widened to unsigned first, because a value of 0x80 or more shifted by 24 would
  // reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// RFC 1321, section 3.4.
void Md5Block(uint32_t state[4], const uint8_t* block) {
  static constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  // floor(2^32 * abs(sin(i + 1))).
  static constexpr uint32_t kSines[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LittleEndian32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i / 16) {
      // Each group of 16 steps has its own mixing function f and its own order g of reading the 16
      // words. Step 17, for instance, reads word (5 * 17 + 1) % 16 = 6.
      case 0: f = (b & c) | (~b & d), g = i; break;
      case 1: f = (d & b) | (~d & c), g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d, g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d), g = (7 * i) % 16; break;
    }
    // The sum must be taken before the registers move, since it needs the old a and an f made from
    // the old b, c and d.
    const uint32_t sum = a + f + kSines[i] + words[g];
    a = d;
    d = c;
    c = b;
    // b still holds its old value here, now copied to c as well, so the new b is the old one plus
    // the rotated sum.
    b += RotateLeft(sum, kShifts[i]);
  }
  // Adding to the state instead of overwriting it chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// FIPS 180-4, section 6.1.2.
void Sha1Block(uint32_t state[5], const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = BigEndian32(block + 4 * i);
  // Each later word depends on four earlier ones, so the words must be filled in rising order.
  for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d), k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d, k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d, k = 0xCA62C1D6u;
    }
    const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void HashBlock(Digests& digests, const uint8_t* block) {
  Md5Block(digests.md5, block);
  Sha1Block(digests.sha1, block);
}

}  // namespace

void AddToDigests(Digests& digests, const uint8_t* bytes, size_t count) {
  uint32_t crc = digests.crc;
  for (size_t i = 0; i < count; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  digests.crc = crc;

  // This must be read before length grows: it says how many bytes of pending are in use.
  size_t waiting = digests.length % 64;
  digests.length += count;
  if (waiting > 0) {
    // Fills up the pending block first. With 60 bytes waiting and 100 new ones, 4 complete that
    // block, the next 64 are hashed straight from the input and 32 go to pending.
    const size_t taken = count < 64 - waiting ? count : 64 - waiting;
    for (size_t i = 0; i < taken; ++i) digests.pending[waiting + i] = bytes[i];
    bytes += taken;
    count -= taken;
    waiting += taken;
    // Still no whole block: the new bytes have joined pending, and there is nothing left to hash.
    if (waiting < 64) return;
    HashBlock(digests, digests.pending);
  }
  for (; count >= 64; bytes += 64, count -= 64) HashBlock(digests, bytes);
  // Pending is empty at this point, so the remainder, under 64 bytes, starts at its front.
  for (size_t i = 0; i < count; ++i) digests.pending[i] = bytes[i];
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
  // The 0x80 byte and the 8 length bytes must fit behind the waiting bytes. With 55 waiting they
  // exactly fill one block; with 56 a second one is needed.
  const size_t tailLength = waiting < 56 ? 64 : 128;
  uint8_t* md5Tail = tail;
  uint8_t sha1Tail[128];
  // The copy is made before the length goes in, as the two tails differ in their last 8 bytes
  // alone.
  for (size_t i = 0; i < tailLength; ++i) sha1Tail[i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    // For a 3-byte message bits is 24, so 0x18 lands in byte 56 of the MD5 tail and in byte 63 of
    // the SHA-1 tail.
    md5Tail[tailLength - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    sha1Tail[tailLength - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  for (size_t offset = 0; offset < tailLength; offset += 64) {
    Md5Block(digests.md5, md5Tail + offset);
    Sha1Block(digests.sha1, sha1Tail + offset);
  }
  for (int i = 0; i < 16; ++i)
    values.md5[i] = static_cast<uint8_t>(digests.md5[i / 4] >> (8 * (i % 4)));
  for (int i = 0; i < 20; ++i) {
    // SHA-1 words come out highest byte first, so byte 0 is shifted down by 24, whereas MD5 above
    // starts with the lowest byte.
    values.sha1[i] = static_cast<uint8_t>(digests.sha1[i / 4] >> (8 * (3 - i % 4)));
  }
  return values;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}
