/*
 * Decodes BPS patches and rebuilds the target they describe. Opening a patch collects its facts,
 * steps over the metadata and leaves a reader at the first action; applying runs the actions from
 * there into a new block. The output position, shared by the four actions, only grows, while the
 * two copy kinds each keep a place of their own between actions.
 */
#include "bps.h"

#include <cstring>
#include <utility>

#include "digests.h"
#include "messages.h"
#include "patch_error.h"
#include "patch_reader.h"

namespace kresp {

namespace {

enum Action { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

// A copy's relative move: the low bit is the sign.
void Move(uint64_t& position, uint64_t encoded, uint64_t limit) {
  // For example, 7 moves back by 3 and 6 moves forward by 3. Position must not exceed limit on
  // entry, or the subtraction below would wrap.
  const uint64_t distance = encoded >> 1;
  if (encoded & 1) {
    if (distance > position) throw PatchError{msg::kPatchOutOfBounds};
    position -= distance;
  } else {
    if (distance > limit - position) throw PatchError{msg::kPatchOutOfBounds};
    position += distance;
  }
}

}  // namespace

bool HasBpsHeader(const uint8_t* patch, int32_t patchLength) {
  return HasMagic(patch, patchLength, kBpsHeader);
}

OpenedPatch OpenBps(const uint8_t* patch, int32_t patchLength) {
  PatchFacts facts;
  PatchReader reader = OpenChecksummedPatch(patch, patchLength, kBpsHeader, facts);
  const uint64_t metadataSize = reader.Number();
  if (metadataSize > reader.left()) throw PatchError{msg::kPatchMalformed};
  facts.metadata.assign(reinterpret_cast<const char*>(reader.at), metadataSize);
  reader.at += metadataSize;
  return {std::move(facts), reader};
}

PatchFacts ReadBps(const uint8_t* patch, int32_t patchLength) {
  return OpenBps(patch, patchLength).facts;
}

bool ApplyBps(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  return ApplyBps(image, OpenBps(patch, patchLength));
}

bool ApplyBps(TargetImage& image, const OpenedPatch& patch) {
  const PatchFacts& facts = patch.facts;
  // Working on a copy leaves the opened patch at its first action, so it can be applied again.
  PatchReader reader = patch.body;
  const uint8_t* source = image.bytes.get();
  const uint64_t sourceLength = static_cast<uint64_t>(image.length);
  const uint64_t targetLength = facts.targetSize;
  // One byte more, so that an empty result still has a block.
  OwnedBlock built(AllocateBlock(static_cast<size_t>(targetLength) + 1));
  if (!built) throw PatchError{msg::kOutOfMemory};
  uint8_t* target = built.get();
  uint64_t output = 0;
  uint64_t sourceAt = 0;
  uint64_t targetAt = 0;
  while (reader.left() > 0) {
    const uint64_t action = reader.Number();
    // The low two bits choose the action and the rest is the length less one: 13 is a target read
    // of 4 bytes.
    const uint64_t length = (action >> 2) + 1;
    // This bounds the writes of all four actions, and keeps output + length from overflowing
    // below.
    if (length > targetLength - output) throw PatchError{msg::kPatchOutOfBounds};
    switch (action & 3) {
      case kSourceRead:
        if (output + length > sourceLength) throw PatchError{msg::kPatchOutOfBounds};
        std::memcpy(target + output, source + output, static_cast<size_t>(length));
        break;
      case kTargetRead:
        if (length > reader.left()) throw PatchError{msg::kPatchMalformed};
        std::memcpy(target + output, reader.at, static_cast<size_t>(length));
        reader.at += length;
        break;
      case kSourceCopy:
        Move(sourceAt, reader.Number(), sourceLength);
        if (length > sourceLength - sourceAt) throw PatchError{msg::kPatchOutOfBounds};
        std::memcpy(target + output, source + sourceAt, static_cast<size_t>(length));
        sourceAt += length;
        break;
      case kTargetCopy:
        // Byte by byte: a copy may repeat the bytes it is writing.
        Move(targetAt, reader.Number(), output);
        // Move allows a place equal to output, where nothing is written yet. Starting below it,
        // each byte read has already been written: with output 5, place 4 and length 3, byte 4 is
        // repeated three times.
        if (targetAt >= output) throw PatchError{msg::kPatchOutOfBounds};
        for (uint64_t i = 0; i < length; ++i) target[output + i] = target[targetAt + i];
        targetAt += length;
        break;
    }
    output += length;
  }
  if (output != targetLength) throw PatchError{msg::kPatchMalformed};
  // Both CRCs are taken before the image's block is replaced, since source points into it.
  const bool fromSource = IsPatchSource(facts, sourceLength, Crc32(source, sourceLength));
  const bool targetMatches = Crc32(target, targetLength) == facts.targetCrc;
  if (fromSource && !targetMatches) throw PatchError{msg::kPatchDamaged};
  image.bytes = std::move(built);
  image.length = static_cast<int32_t>(targetLength);
  return targetMatches;
}

}  // namespace kresp
