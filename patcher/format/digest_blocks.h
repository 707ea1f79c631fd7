#pragma once

#include <cstddef>
#include <cstdint>

namespace kresp {

// The inner loops of the digests, each in two forms that give the same
// values: one in plain C++ for every machine, and one with the processor's
// own instructions where it has them. The accelerated forms return false,
// with nothing done, where the processor lacks the instructions.

// SHA-1's compression of whole 64-byte blocks.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
bool Sha1BlocksAccelerated(uint32_t state[5], const uint8_t* blocks, size_t count);

// CRC-32 on its running register (the value before the final inversion),
// here for 64 bytes or more.
uint32_t Crc32Portable(uint32_t crc, const uint8_t* bytes, size_t count);
bool Crc32Accelerated(uint32_t& crc, const uint8_t* bytes, size_t count);

}  // namespace kresp
