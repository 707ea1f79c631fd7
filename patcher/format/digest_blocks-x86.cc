#include <cpuid.h>
#include <immintrin.h>

#include "digest_blocks.h"

namespace kresp {

namespace {

struct Features {
  bool sha = false, crc = false;
};

Features Detect() {
  unsigned a, b, c, d;
  Features features;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return features;
  const bool pclmul = c & (1u << 1), ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  features.crc = pclmul && sse41;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) features.sha = ssse3 && sse41 && (b & (1u << 29));
  return features;
}

const Features& Available() {
  static const Features features = Detect();
  return features;
}

// Four rounds; the round function and constant change every 20 rounds, and
// the instruction takes that choice only as an immediate.
__attribute__((target("sha,ssse3,sse4.1"))) __m128i FourRounds(__m128i abcd, __m128i e, int group) {
  switch (group / 5) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
  }
}

// The 80 rounds as 20 groups of four. Group g's four schedule words sit in
// m[g % 4]: those of group k are made from groups k-4 to k-1 in three steps
// spread over groups k-3 to k-1, so that they overlap with the rounds.
__attribute__((target("sha,ssse3,sse4.1"))) void Sha1Blocks(uint32_t state[5],
                                                            const uint8_t* blocks, size_t count) {
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcdBefore = abcd, eBefore = e0;
    __m128i m[4], e[2] = {e0, e0};
#pragma GCC unroll 20
    for (int g = 0; g < 20; ++g) {
      if (g < 4) {
        m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)),
                                byteOrder);
      }
      __m128i& current = e[g % 2];
      current = g == 0 ? _mm_add_epi32(current, m[0]) : _mm_sha1nexte_epu32(current, m[g % 4]);
      e[(g + 1) % 2] = abcd;
      if (g >= 3 && g + 1 < 20) m[(g + 1) % 4] = _mm_sha1msg2_epu32(m[(g + 1) % 4], m[g % 4]);
      abcd = FourRounds(abcd, current, g);
      if (g >= 1 && g + 3 < 20) m[(g + 3) % 4] = _mm_sha1msg1_epu32(m[(g + 3) % 4], m[g % 4]);
      if (g >= 2 && g + 2 < 20) m[(g + 2) % 4] = _mm_xor_si128(m[(g + 2) % 4], m[g % 4]);
    }
    e0 = _mm_sha1nexte_epu32(e[0], eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// x times the constants' x^n mod P in its two halves, as carry-less
// products: folds 128 bits n bits further on.
__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i x, __m128i constants, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                                     _mm_clmulepi64_si128(x, constants, 0x11)),
                       next);
}

__attribute__((target("pclmul,sse4.1"))) __m128i Load(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// CRC-32 by folding with carry-less multiplication (Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ"), in the bit-reflected
// form of zlib's polynomial: four lanes of 128 bits fold 512 bits on per
// step, then into one lane, then down to 64 and 32 bits, the last step a
// Barrett reduction. Takes count >= 64, a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldCrc32(uint32_t crc, const uint8_t* bytes,
                                                            size_t count) {
  const __m128i by512 = _mm_set_epi64x(0x01C6E41596LL, 0x0154442BD4LL);
  const __m128i by128 = _mm_set_epi64x(0x00CCAA009ELL, 0x01751997D0LL);
  const __m128i by64 = _mm_set_epi64x(0, 0x0163CD6124LL);
  const __m128i barrett = _mm_set_epi64x(0x01F7011641LL, 0x01DB710641LL);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(bytes + 16), x3 = Load(bytes + 32), x4 = Load(bytes + 48);
  for (bytes += 64, count -= 64; count >= 64; bytes += 64, count -= 64) {
    x1 = Fold(x1, by512, Load(bytes));
    x2 = Fold(x2, by512, Load(bytes + 16));
    x3 = Fold(x3, by512, Load(bytes + 32));
    x4 = Fold(x4, by512, Load(bytes + 48));
  }
  x1 = Fold(Fold(Fold(x1, by128, x2), by128, x3), by128, x4);
  for (; count >= 16; bytes += 16, count -= 16) x1 = Fold(x1, by128, Load(bytes));

  // 128 bits to 64.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by128, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), by64, 0x00));
  // 64 bits to 32.
  __m128i x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, x2b), 1));
}

}  // namespace

bool Sha1BlocksAccelerated(uint32_t state[5], const uint8_t* blocks, size_t count) {
  if (!Available().sha) return false;
  Sha1Blocks(state, blocks, count);
  return true;
}

bool Crc32Accelerated(uint32_t& crc, const uint8_t* bytes, size_t count) {
  if (!Available().crc || count < 64) return false;
  const size_t folded = count - count % 16;
  crc = Crc32Portable(FoldCrc32(crc, bytes, folded), bytes + folded, count - folded);
  return true;
}

}  // namespace kresp
