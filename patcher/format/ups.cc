/*
 * Applies a UPS patch in either direction by exclusive-oring its hunks over a copy of the image.
 * Opening a patch yields its facts and a reader over the hunks, which the apply step then walks.
 * The result grows in a block of its own, so an exception on the way leaves the image untouched.
 */
#include "ups.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "digests.h"
#include "messages.h"
#include "patch_error.h"
#include "patch_reader.h"

namespace kresp {

bool HasUpsHeader(const uint8_t* patch, int32_t patchLength) {
  return HasMagic(patch, patchLength, kUpsHeader);
}

OpenedPatch OpenUps(const uint8_t* patch, int32_t patchLength) {
  PatchFacts facts;
  const PatchReader reader = OpenChecksummedPatch(patch, patchLength, kUpsHeader, facts);
  return {std::move(facts), reader};
}

PatchFacts ReadUps(const uint8_t* patch, int32_t patchLength) {
  return OpenUps(patch, patchLength).facts;
}

bool ApplyUps(TargetImage& image, const uint8_t* patch, int32_t patchLength,
              UpsDirection direction) {
  return ApplyUps(image, OpenUps(patch, patchLength), direction);
}

bool ApplyUps(TargetImage& image, const OpenedPatch& patch, UpsDirection direction) {
  const PatchFacts& facts = patch.facts;
  PatchReader reader = patch.body;
  const bool forward = direction == UpsDirection::kForward;
  const uint64_t fromSize = forward ? facts.sourceSize : facts.targetSize;
  const uint32_t fromCrc = forward ? facts.sourceCrc : facts.targetCrc;
  const uint64_t toSize = forward ? facts.targetSize : facts.sourceSize;
  const uint32_t toCrc = forward ? facts.targetCrc : facts.sourceCrc;
  // Hunks cover the longer of the two files; bytes past either end are 0.
  const uint64_t span = std::max(facts.sourceSize, facts.targetSize);

  const uint8_t* from = image.bytes.get();
  const uint64_t fromLength = static_cast<uint64_t>(image.length);
  OwnedBlock built(AllocateBlock(static_cast<size_t>(toSize) + 1));
  if (!built) throw PatchError{msg::kOutOfMemory};
  uint8_t* to = built.get();
  const uint64_t kept = std::min(fromLength, toSize);
  // Positions that no hunk covers are equal in both files, so they must be in place beforehand.
  std::memcpy(to, from, static_cast<size_t>(kept));
  std::memset(to + kept, 0, static_cast<size_t>(toSize - kept));
  uint64_t at = 0;
  while (reader.left() > 0) {
    const uint64_t skip = reader.Number();
    // A closing 0 at span leaves at one past it; testing that first keeps span - at from wrapping.
    if (at > span || skip > span - at) throw PatchError{msg::kPatchOutOfBounds};
    at += skip;
    // The hunk's bytes up to its 0, which stands for the position it takes.
    for (uint8_t x; (x = reader.Byte()) != 0; ++at) {
      if (at >= span) throw PatchError{msg::kPatchOutOfBounds};
      // Going from 6 bytes to 4, hunk bytes for positions 4 and 5 are read but not stored.
      if (at < toSize) to[at] = (at < fromLength ? from[at] : 0) ^ x;
    }
    // With skip 2 and bytes 5 7 0, positions 2 and 3 change and at ends on 5.
    ++at;
  }
  // Must come before the swap below, which gives up the block that from points into.
  const bool fromExpected = fromSize == fromLength && fromCrc == Crc32(from, fromLength);
  const bool resultMatches = Crc32(to, toSize) == toCrc;
  if (fromExpected && !resultMatches) throw PatchError{msg::kPatchDamaged};
  image.bytes = std::move(built);
  image.length = static_cast<int32_t>(toSize);
  return resultMatches;
}

}  // namespace kresp
