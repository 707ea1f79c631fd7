#pragma once

#include <cstdint>
#include <cstring>

namespace kresp {

// Fixed-width numbers as the older patch formats store them.

inline uint16_t Le16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t Le32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline uint64_t Le64(const uint8_t* bytes) {
  return Le32(bytes) | static_cast<uint64_t>(Le32(bytes + 4)) << 32;
}

// Whether the bytes from at on begin with text, within end.
inline bool TextAt(const uint8_t* at, const uint8_t* end, const char* text) {
  const size_t size = std::strlen(text);
  return static_cast<size_t>(end - at) >= size && std::memcmp(at, text, size) == 0;
}

}  // namespace kresp
