#pragma once

#include <cstdint>

namespace kresp {

// The 24-bit pseudo-hash: h = h * 137 + byte over the range, wrapping modulo
// 2^32, masked to 24 bits. A count of 0 or less gives 0.
uint32_t PseudoHash(const uint8_t* bytes, int32_t count);

// The pseudo-hash of a range that follows one whose pseudo-hash is before:
// what PseudoHash gives for the two as one, so a file can be read in pieces.
uint32_t ContinuePseudoHash(uint32_t before, const uint8_t* bytes, int32_t count);

// The check value of a whole image, as \hash_pre and \hash_res compute it:
// the pseudo-hash from byte 16 on, so 0 for an image of 16 bytes or fewer.
uint32_t ImageHash(const uint8_t* bytes, int32_t length);

}  // namespace kresp
