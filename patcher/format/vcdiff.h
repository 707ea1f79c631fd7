#pragma once

#include <cstdint>
#include <string>

#include "image_memory.h"

namespace kresp {

// VCDIFF's magic: "VCD" with the top bits set, then version 0.
inline constexpr uint8_t kVcdiffHeader[] = {0xD6, 0xC3, 0xC4, 0x00};

// Whether the patch begins with the VCDIFF magic and a header indicator of
// known bits, as xdelta3 writes them.
bool HasVcdiffHeader(const uint8_t* patch, int32_t patchLength);

// What the header and the windows of an xdelta patch say.
struct VcdiffFacts {
  uint64_t targetSize = 0;
  int windows = 0;
  bool compressed = false;  // LZMA secondary compression
  bool checksums = false;   // every window carries an Adler-32
  // xdelta3's application header (the files' names), for display.
  std::string appHeader;
};

// Reads an xdelta patch's header and every window's header and returns what
// they say; raises PatchError on a patch that cannot be applied at all, one
// whose windows read past a source of sourceLength bytes included.
VcdiffFacts ReadVcdiff(const uint8_t* patch, int32_t patchLength, uint64_t sourceLength);

// Applies an xdelta patch to the image, which is the patch's source. Every
// window is decoded and its Adler-32 checked into a new block, which replaces
// the image only when the whole patch applied; on a failure the image is as
// it was.
void ApplyVcdiff(TargetImage& image, const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
