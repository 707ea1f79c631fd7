#pragma once

#include <cstdint>
#include <cstring>

namespace kresp {

// Eight bytes at a time, for scans over whole images.

// The eight bytes from bytes on, as one word in the machine's order.
inline uint64_t Word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether no byte of x is 0.
inline bool NoZeroByte(uint64_t x) {
  constexpr uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  return ((x - kLow) & ~x & kHigh) == 0;
}

}  // namespace kresp
