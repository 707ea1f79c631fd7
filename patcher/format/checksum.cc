#include "checksum.h"

#include <algorithm>
#include <array>

namespace kresp {

namespace {

// The first 16 bytes, a cartridge image's header, never count.
constexpr int32_t kHashedFrom = 16;

// PseudoHash takes whole blocks of this many bytes at a time.
constexpr int kHashBlock = 64;

// 137^n modulo 2^32 for n = 0 .. kHashBlock.
constexpr std::array<uint32_t, kHashBlock + 1> MakeHashPowers() {
  std::array<uint32_t, kHashBlock + 1> powers{};
  uint32_t power = 1;
  for (uint32_t& p : powers) {
    p = power;
    power *= 137u;
  }
  return powers;
}
constexpr auto kHashPowers = MakeHashPowers();

// The weight of byte k of a block, 137^(kHashBlock - 1 - k), in its low 24
// bits, as two 12-bit halves.
struct HashWeights {
  int16_t low[kHashBlock];
  int16_t high[kHashBlock];
};
constexpr HashWeights MakeHashWeights() {
  HashWeights weights{};
  for (int k = 0; k < kHashBlock; ++k) {
    const uint32_t power = kHashPowers[kHashBlock - 1 - k];
    weights.low[k] = static_cast<int16_t>(power & 0xFFFu);
    weights.high[k] = static_cast<int16_t>((power >> 12) & 0xFFFu);
  }
  return weights;
}
constexpr HashWeights kHashWeights = MakeHashWeights();

constexpr int32_t kPieceBlocks = (64 << 10) / kHashBlock;

// h carried over count whole blocks.
//
// Byte by byte, every step waits for the multiplication before it. A block
// of 64 bytes instead adds up as one dot product with the powers of 137,
// which has no such chain:
//   h' = h * 137^64 + sum of b[k] * 137^(63 - k).
// Only the low 24 bits reach the result, so each power is cut to 24 bits
// and split into two 12-bit halves; the products then fit 16-bit factors
// and 32-bit sums, which the compiler turns into vector multiply-adds.
uint32_t HashBlocks(uint32_t h, const uint8_t* blocks, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* block = blocks + i * kHashBlock;
    int32_t low = 0, high = 0;
    for (int k = 0; k < kHashBlock; ++k) {
      const int16_t b = block[k];
      low += b * kHashWeights.low[k];
      high += b * kHashWeights.high[k];
    }
    const uint32_t sum = static_cast<uint32_t>(low) + (static_cast<uint32_t>(high) << 12);
    h = h * kHashPowers[kHashBlock] + sum;
  }
  return h;
}

}  // namespace

uint32_t PseudoHash(const uint8_t* bytes, int32_t count) {
  uint32_t h = 0;
  int32_t i = 0;
  // In pieces of 64 KiB: a browser's WebAssembly engine puts a function's
  // optimised code to work only from its next call on.
  while (count - i >= kHashBlock) {
    const int32_t blocks = std::min((count - i) / kHashBlock, kPieceBlocks);
    h = HashBlocks(h, bytes + i, blocks);
    i += blocks * kHashBlock;
  }
  for (; i < count; ++i) h = h * 137u + bytes[i];
  return h & 0xFFFFFFu;
}

uint32_t ContinuePseudoHash(uint32_t before, const uint8_t* bytes, int32_t count) {
  // before * 137^count, by squaring: the bytes that follow shift it along.
  uint32_t power = 1, base = 137u;
  for (uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0; n > 0; n >>= 1) {
    if (n & 1) power *= base;
    base *= base;
  }
  return (before * power + PseudoHash(bytes, count)) & 0xFFFFFFu;
}

uint32_t ImageHash(const uint8_t* bytes, int32_t length) {
  return length > kHashedFrom ? PseudoHash(bytes + kHashedFrom, length - kHashedFrom) : 0;
}

}  // namespace kresp
