#pragma once

#include <cstdint>
#include <string_view>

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
