#pragma once

#include <cstdint>
#include <string>

#include "image_memory.h"

namespace kresp {

// Whether the patch begins with an APS magic: "APS10" (the N64 form) or
// "APS1" (the GBA form).
bool HasApsHeader(const uint8_t* patch, int32_t patchLength);

// What an APS patch holds.
struct ApsFacts {
  bool gba = false;
  // GBA: the two files' sizes and the 64 KiB blocks it changes.
  uint32_t sourceSize = 0;
  uint32_t targetSize = 0;
  int32_t records = 0;
  // N64 form.
  std::string description;    // trailing blanks left out
  bool n64Header = false;     // the patch carries a cartridge header to check
  bool byteSwapped = false;   // made from a Doctor V64 (byte-swapped) image
  uint8_t cartridge[3] = {};  // the cartridge ID and the country code
  uint8_t crc[8] = {};        // the cartridge header's own CRC
  int32_t recordsAt = 0;
};

inline constexpr int32_t kApsGbaBlock = 0x10000;

// Checks a whole APS patch of either form; raises PatchError on a patch that
// cannot be applied at all.
ApsFacts ReadAps(const uint8_t* patch, int32_t patchLength);

// CRC-16 (CCITT, initial 0xFFFF) of the 64 KiB block at offset, bytes past
// the data's end counting as 0: what a GBA record holds for its block.
uint16_t ApsBlockCrc(const uint8_t* bytes, uint64_t length, uint64_t offset);

// The first GBA record whose block in the image differs from the patch's
// source block, with the CRC-16s; false when every block (and the size)
// matches. For the N64 form, whether the image's cartridge header differs.
struct ApsMismatch {
  uint32_t offset = 0;
  uint16_t expected = 0;
  uint16_t actual = 0;
};
bool FindApsGbaMismatch(const ApsFacts& facts, const uint8_t* patch, const uint8_t* image,
                        int32_t imageLength, bool target, ApsMismatch& mismatch);

// The image's cartridge ID, country and CRC as the N64 header stores them.
void ReadN64Header(const ApsFacts& facts, const uint8_t* image, int32_t imageLength,
                   uint8_t (&cartridge)[3], uint8_t (&crc)[8]);

// Applies an APS patch to the image. The result is built aside and replaces
// the image only when the whole patch applied. A GBA result whose blocks
// differ from the patch's target CRC-16s is refused when the image was the
// patch's source (the patch is damaged); otherwise it is kept and the return
// value is false.
bool ApplyAps(TargetImage& image, const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
