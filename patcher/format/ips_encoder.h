#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kresp {

// IPS offsets are 24 bits wide: no record starts at 16 MiB or beyond.
inline constexpr size_t kIpsReach = 0x1000000;

// The rules every record of an encoded patch keeps. EncodeIps uses the
// format's own; tests scale them down so that small pairs run into them.
struct IpsRecordLimits {
  // Most bytes a data record carries or a repeat record covers; 2 to 0xFFFF.
  size_t maxRecordBytes = 0xFFFF;
  // No record starts here, since its offset would spell the footer "EOF" to
  // appliers that stop at those three bytes; at least 1.
  size_t footerOffset = 0x454F46;
};

// Writes the smallest IPS patch (header "PATCH", records, footer "EOF", nothing
// after it) that turns the first L = min(modified.size(), reach, kIpsReach)
// bytes of ORIGINAL into those of MODIFIED:
// - Applied to ORIGINAL, the patch leaves an image of max(original.size(), L)
//   bytes whose first L bytes are MODIFIED's. When L > original.size(), one
//   record ends exactly at L, since appliers grow the image zero-filled to the
//   furthest record end; grown bytes that are 0 are otherwise not written. No
//   record reaches past L.
// - When MODIFIED is longer than L, the caller finishes the image with other
//   commands: it grows the image to modified.size() and writes every byte from
//   offset L on that the grown image does not already hold.
// - MODIFIED shorter than ORIGINAL is refused by the caller: IPS cannot
//   shorten an image. Given such a pair, the patch still covers the first L
//   bytes, and the image keeps ORIGINAL's length and tail.
// Records come in ascending offsets and never overlap. Data records carry 1 to
// 0xFFFF bytes; repeat records cover 4 to 0xFFFF bytes (size 0, then
// count and value), only where they are shorter than a data record; no record
// starts at 0x454F46. Among all patches of such records, the result is one of
// the smallest, chosen the same way every time. Time is linear in L.
std::vector<uint8_t> EncodeIps(std::span<const uint8_t> original, std::span<const uint8_t> modified,
                               size_t reach = kIpsReach);

// The same with other record limits.
std::vector<uint8_t> EncodeIps(std::span<const uint8_t> original, std::span<const uint8_t> modified,
                               size_t reach, const IpsRecordLimits& limits);

}  // namespace kresp
