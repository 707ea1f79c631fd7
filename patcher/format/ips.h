#pragma once

#include <cstdint>

#include "image_memory.h"

namespace kresp {

// The bytes that open and close every IPS patch.
inline constexpr uint8_t kIpsHeader[] = {'P', 'A', 'T', 'C', 'H'};
inline constexpr uint8_t kIpsFooter[] = {'E', 'O', 'F'};

// Applies an IPS patch to the image. The whole patch is checked before any
// byte of the image changes, so a failing patch leaves its bytes and length as
// they were; the block itself may have moved, grown for the records, with its
// bytes kept.
void ApplyIps(TargetImage& image, const uint8_t* patch, int32_t patchLength);

// Whether the patch begins with the PATCH header.
bool HasIpsHeader(const uint8_t* patch, int32_t patchLength);

// Whether ApplyIps takes the patch's structure: the PATCH header, whole
// records and the EOF footer with nothing after it.
bool IsWellFormedIps(const uint8_t* patch, int32_t patchLength);

// The truncation that may follow the footer of an IPS patch file: the
// length of the result, big-endian.
inline constexpr int32_t kIpsTruncationBytes = 3;

// Whether the patch is a whole IPS patch file: well formed, or well formed
// up to a footer followed by the truncation.
bool IsIpsPatchFile(const uint8_t* patch, int32_t patchLength);

// Applies an IPS patch file as ApplyIps does, and then its truncation if it
// has one; a truncation longer than the patched image is refused, with the
// image as it was.
void ApplyIpsFile(TargetImage& image, const uint8_t* patch, int32_t patchLength);

// What a well-formed IPS patch (or patch file) holds, for display: its
// records and the size its truncation names, -1 when it has none.
struct IpsFacts {
  int32_t records = 0;
  int32_t truncation = -1;
};
IpsFacts ReadIpsFile(const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
