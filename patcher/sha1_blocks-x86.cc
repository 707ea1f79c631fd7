#include <cpuid.h>
#include <immintrin.h>

#include "sha1_blocks.h"

namespace {

bool HasShaInstructions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = b & (1u << 29);
  return ssse3 && sse41 && sha;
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
__attribute__((target("sha,ssse3,sse4.1"))) void Blocks(uint32_t state[5], const uint8_t* blocks,
                                                        size_t count) {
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

}  // namespace

bool Sha1BlocksAccelerated(uint32_t state[5], const uint8_t* blocks, size_t count) {
  static const bool available = HasShaInstructions();
  if (!available) return false;
  Blocks(state, blocks, count);
  return true;
}
