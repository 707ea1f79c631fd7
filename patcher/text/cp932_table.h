#pragma once

#include <cstddef>
#include <cstdint>

namespace kresp {

// Code page 932 as the C library's iconv has it, generated into
// cp932_table.cc by tools/make-cp932-table.py; shift_jis.cc reads it.

// Each byte alone: its code point, or 0xFFFF where the byte begins a pair or
// is no character.
extern const uint16_t kCp932SingleByte[256];

// Each pair, lead bytes 81-9F and E0-FC by trail bytes 40-7E and 80-FC: its
// code point, or 0 where the pair is no character.
inline constexpr int kCp932Leads = 60;
inline constexpr int kCp932Trails = 188;
extern const uint16_t kCp932DoubleByte[kCp932Leads * kCp932Trails];

// How each character beyond ASCII is written: one byte (below 0x100) or
// lead * 0x100 + trail. Sorted by code point; several characters may share
// bytes, as the C library's conversion has them.
struct Cp932Encoding {
  uint16_t codePoint;
  uint16_t bytes;
};
extern const Cp932Encoding kCp932Encodings[];
extern const size_t kCp932EncodingCount;

}  // namespace kresp
