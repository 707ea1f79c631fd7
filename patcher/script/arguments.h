#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kresp {

// Readers for command arguments, following the rules of the formatted scan's
// conversions so that every platform reads the same values.

// One %x conversion at p: white space skipped, an optional sign, an optional
// 0x or 0X, then hex digits accumulated modulo 2^32 into a signed 32-bit
// value. maxWidth limits the characters taken after the white space (sign
// and prefix included; 0 = no limit). On success p moves past the number.
// Fails, leaving p and value alone, without a digit; a prefix with no digit
// after it fails too.
bool ScanHex(const char*& p, int32_t& value, int maxWidth = 0);

// One %s conversion: white space skipped, then every byte up to the next
// white space or the end. Fails on an empty word.
bool ScanWord(const char*& p, std::string_view& word);

bool IsScanSpace(char c);

inline constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> digits{};
  for (int c = 0; c < 256; ++c) {
    digits[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                       : int8_t{-1};
  }
  return digits;
}();

// The value of a hex digit (0-9, a-f, A-F), or -1.
inline int HexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

}  // namespace kresp
