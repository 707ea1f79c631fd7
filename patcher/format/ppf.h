#pragma once

#include <cstdint>
#include <string>

#include "image_memory.h"

namespace kresp {

// Whether the patch begins with a PPF magic ("PPF10", "PPF20", "PPF30").
bool HasPpfHeader(const uint8_t* patch, int32_t patchLength);

// What a PPF patch holds, read from its header, records and trailer.
struct PpfFacts {
  int version = 0;          // 1, 2 or 3
  std::string description;  // the header's text, trailing blanks left out
  bool gi = false;          // 3.0: made from a GI image, not a BIN one
  // The 1024 bytes of the source at blockOffset that 2.0 and 3.0 may carry
  // to tell the right image; blockAt is where they stand in the patch, 0
  // when the patch has none.
  int32_t blockAt = 0;
  uint32_t blockOffset = 0;
  bool hasSourceSize = false;  // 2.0 names its source's size
  uint32_t sourceSize = 0;
  bool undo = false;  // 3.0: every record also holds the bytes it replaces
  int32_t records = 0;
  uint64_t end = 0;    // the furthest end a record writes to
  std::string fileId;  // the FILE_ID.DIZ text, empty when there is none
  int32_t recordsAt = 0, recordsEnd = 0;
};

inline constexpr int32_t kPpfBlockLength = 1024;

// Checks a whole PPF patch and returns what it says; raises PatchError on a
// patch that cannot be applied at all.
PpfFacts ReadPpf(const uint8_t* patch, int32_t patchLength);

// Whether the image holds the patch's 1024-byte block where it should; true
// when the patch carries none.
bool PpfBlockMatches(const PpfFacts& facts, const uint8_t* patch, const uint8_t* image,
                     int32_t imageLength);

// Applies a PPF patch to the image in place. Every record is checked first;
// a record that would write past the image's end is refused, with the image
// as it was.
void ApplyPpf(TargetImage& image, const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
