/*
 * Reads, checks and applies APS patches in their two forms: the GBA form, whose records XOR
 * fixed-size blocks and carry a CRC for each side, and the N64 form, whose records overwrite bytes
 * or fill runs. ReadAps validates a patch completely and returns its facts, and the other
 * functions rely on those checks when they index into the patch. ApplyAps calls it first, builds
 * the result in a new block and swaps that into the image at the end, so an exception leaves the
 * image unchanged.
 */
#include "aps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_fields.h"
#include "messages.h"
#include "patch_error.h"
#include "patch_facts.h"

namespace kresp {

namespace {

constexpr int32_t kGbaHeader = 12;  // magic, source size, target size
// Offset, CRC of the source block, CRC of the target block, then the XOR mask.
constexpr int32_t kGbaRecord = 4 + 2 + 2 + kApsGbaBlock;
// Five magic bytes and two type bytes come first; ReadAps accepts 0 or 1 for byte 5 and 0 for byte
// 6.
constexpr int32_t kN64DescriptionAt = 7;
constexpr int32_t kN64DescriptionLength = 50;
constexpr int32_t kN64FieldsAt = kN64DescriptionAt + kN64DescriptionLength;
// The N64 header: image format, cartridge ID and country, CRC, 5 spare bytes.
constexpr int32_t kN64FieldsLength = 1 + 3 + 8 + 5;
// Where the cartridge ID and the CRC stand in an N64 image (big-endian).
constexpr int32_t kCartridgeAt = 0x3C;
constexpr int32_t kCrcAt = 0x10;

bool IsN64(const uint8_t* patch, int32_t patchLength) {
  return TextAt(patch, patch + patchLength, "APS10");
}

// The 5-byte (offset, size) record heads of the N64 form, each followed by
// its data or, for size 0, a value and its count. Calls visit for each.
template <typename Visit>
uint64_t WalkN64Records(const uint8_t* at, const uint8_t* end, Visit visit) {
  uint64_t furthest = 0;
  while (at < end) {
    if (end - at < 5) throw PatchError{msg::kPatchMalformed};
    const uint32_t offset = Le32(at);
    const uint8_t size = at[4];
    at += 5;
    // A run's body is two bytes, the value and then the count, however long the run is.
    const int32_t body = size == 0 ? 2 : size;
    if (end - at < body) throw PatchError{msg::kPatchMalformed};
    const uint32_t count = size == 0 ? at[1] : size;
    if (size == 0 && count == 0) throw PatchError{msg::kPatchMalformed};
    visit(offset, size, at, count);
    // Summed in 64 bits, because an offset near 2^32 plus its count would wrap and slip under the
    // caller's size check.
    furthest = std::max(furthest, uint64_t{offset} + count);
    at += body;
  }
  return furthest;
}

}  // namespace

bool HasApsHeader(const uint8_t* patch, int32_t patchLength) {
  return TextAt(patch, patch + patchLength, "APS1");
}

// CRC-16 with polynomial 0x1021 and start value 0xFFFF, highest bit first. Bytes past length count
// as 0, so a block that runs over the end of the image, or lies wholly behind it, still has a
// defined CRC.
uint16_t ApsBlockCrc(const uint8_t* bytes, uint64_t length, uint64_t offset) {
  // A byte at a time through a table: a GBA image has up to 512 blocks, each
  // taken before and after.
  static const auto kTable = [] {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      auto crc = static_cast<uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) {
        // The cast drops the bit shifted out at the top. For i = 1 the set bit reaches 0x8000
        // after seven shifts, and the eighth gives 0x1021.
        crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
      }
      table[static_cast<size_t>(i)] = crc;
    }
    return table;
  }();
  uint16_t crc = 0xFFFF;
  for (uint64_t i = offset; i < offset + kApsGbaBlock; ++i) {
    const uint8_t byte = i < length ? bytes[i] : 0;
    crc = static_cast<uint16_t>(crc << 8 ^ kTable[(crc >> 8 ^ byte) & 0xFF]);
  }
  return crc;
}

// Throws PatchError on a bad signature, length, size or offset. Lengths are tested before the
// fields behind them are read, and that order must stay.
ApsFacts ReadAps(const uint8_t* patch, int32_t patchLength) {
  ApsFacts facts;
  if (!HasApsHeader(patch, patchLength)) throw PatchError{msg::kPatchMalformed};
  if (!IsN64(patch, patchLength)) {
    facts.gba = true;
    // The records must fill the rest of the patch exactly, which makes their number a plain
    // division.
    if (patchLength < kGbaHeader || (patchLength - kGbaHeader) % kGbaRecord != 0) {
      throw PatchError{msg::kPatchMalformed};
    }
    facts.sourceSize = Le32(patch + 4);
    facts.targetSize = Le32(patch + 8);
    if (facts.sourceSize > kMaxPatchedSize || facts.targetSize > kMaxPatchedSize) {
      throw PatchError{msg::kPatchTooLarge};
    }
    facts.records = (patchLength - kGbaHeader) / kGbaRecord;
    facts.recordsAt = kGbaHeader;
    for (int32_t i = 0; i < facts.records; ++i) {
      // The product is taken in 64 bits so that it cannot overflow before it is added to the
      // pointer.
      const uint32_t offset = Le32(patch + kGbaHeader + int64_t{i} * kGbaRecord);
      // The larger size is the limit because a block may exist on one side alone: when the target
      // is shorter, a block past its end still has a source CRC to check.
      if (offset >= std::max(facts.sourceSize, facts.targetSize)) {
        throw PatchError{msg::kPatchOutOfBounds};
      }
    }
    return facts;
  }
  if (patchLength < kN64FieldsAt || patch[6] != 0 || patch[5] > 1) {
    throw PatchError{msg::kPatchMalformed};
  }
  int32_t description = kN64DescriptionLength;
  // The description is a fixed field of 50 bytes; trailing spaces and zero bytes are padding and
  // are cut off.
  while (description > 0 && (patch[kN64DescriptionAt + description - 1] == ' ' ||
                             patch[kN64DescriptionAt + description - 1] == 0)) {
    --description;
  }
  facts.description.assign(reinterpret_cast<const char*>(patch + kN64DescriptionAt),
                           static_cast<size_t>(description));
  int32_t at = kN64FieldsAt;
  if (patch[5] == 1) {
    if (patchLength < at + kN64FieldsLength) throw PatchError{msg::kPatchMalformed};
    facts.n64Header = true;
    // Image format 0 marks the swapped byte order that ReadN64Header undoes.
    facts.byteSwapped = patch[at] == 0;
    std::memcpy(facts.cartridge, patch + at + 1, 3);
    std::memcpy(facts.crc, patch + at + 4, 8);
    at += kN64FieldsLength;
  }
  if (patchLength < at + 4) throw PatchError{msg::kPatchMalformed};
  facts.targetSize = Le32(patch + at);
  if (facts.targetSize > kMaxPatchedSize) throw PatchError{msg::kPatchTooLarge};
  facts.recordsAt = at + 4;
  // This first walk counts the records and tests their shape without writing anything.
  const uint64_t furthest =
      WalkN64Records(patch + facts.recordsAt, patch + patchLength,
                     [&](uint32_t, uint8_t, const uint8_t*, uint32_t) { ++facts.records; });
  // This check is what keeps the writes of ApplyAps inside its block of targetSize bytes.
  if (furthest > facts.targetSize) throw PatchError{msg::kPatchOutOfBounds};
  return facts;
}

// Compares the image with the source CRCs, or with the target ones if target is set, and returns
// true at the first difference. When all blocks agree but the length does not, it also returns
// true, with mismatch left untouched, so a caller cannot take a filled mismatch for granted.
bool FindApsGbaMismatch(const ApsFacts& facts, const uint8_t* patch, const uint8_t* image,
                        int32_t imageLength, bool target, ApsMismatch& mismatch) {
  for (int32_t i = 0; i < facts.records; ++i) {
    const uint8_t* record = patch + kGbaHeader + int64_t{i} * kGbaRecord;
    const uint16_t expected = Le16(record + (target ? 6 : 4));
    const uint16_t actual = ApsBlockCrc(image, static_cast<uint64_t>(imageLength), Le32(record));
    if (expected != actual) {
      mismatch = {Le32(record), expected, actual};
      return true;
    }
  }
  return static_cast<uint32_t>(imageLength) != (target ? facts.targetSize : facts.sourceSize);
}

void ReadN64Header(const ApsFacts& facts, const uint8_t* image, int32_t imageLength,
                   uint8_t (&cartridge)[3], uint8_t (&crc)[8]) {
  // A Doctor V64 image has each pair of bytes swapped.
  const int32_t swap = facts.byteSwapped ? 1 : 0;
  auto byteAt = [&](int32_t i) -> uint8_t {
    // Flipping the lowest bit swaps the neighbours in each pair: the byte for 0x3C is read from
    // 0x3D, and the reverse.
    i ^= swap;
    return i < imageLength ? image[i] : 0;
  };
  for (int32_t i = 0; i < 3; ++i) cartridge[i] = byteAt(kCartridgeAt + i);
  for (int32_t i = 0; i < 8; ++i) crc[i] = byteAt(kCrcAt + i);
}

// Returns whether the result matches the patch's target CRCs and size. The N64 form carries no
// such values, so there the answer is true whenever no exception is thrown.
bool ApplyAps(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  const ApsFacts facts = ReadAps(patch, patchLength);
  const uint64_t fromLength = static_cast<uint64_t>(image.length);
  const uint64_t toLength = facts.targetSize;
  // The extra byte means that an empty target still asks for one byte instead of none.
  OwnedBlock built(AllocateBlock(static_cast<size_t>(toLength) + 1));
  if (!built) throw PatchError{msg::kOutOfMemory};
  uint8_t* to = built.get();
  const uint64_t kept = std::min(fromLength, toLength);
  std::memcpy(to, image.bytes.get(), static_cast<size_t>(kept));
  // Bytes that a longer target adds start as 0, so those no record touches are defined.
  std::memset(to + kept, 0, static_cast<size_t>(toLength - kept));
  bool matches = true;
  if (facts.gba) {
    ApsMismatch mismatch;
    // Must be known before the result is judged: it tells a wrong source image from a damaged
    // patch.
    const bool fromSource =
        !FindApsGbaMismatch(facts, patch, image.bytes.get(), image.length, false, mismatch);
    for (int32_t i = 0; i < facts.records; ++i) {
      const uint8_t* record = patch + kGbaHeader + int64_t{i} * kGbaRecord;
      const uint64_t offset = Le32(record);
      // A block's bytes past the source read as 0; those past the target
      // are dropped.
      const uint64_t stop = std::min<uint64_t>(offset + kApsGbaBlock, toLength);
      const uint8_t* mask = record + 8;
      // Does not run at all when the block starts at or past the target's end, since stop is then
      // no greater than offset.
      for (uint64_t at = offset; at < stop; ++at) {
        // Reads the old image, not the new block, so the result depends on the source and the
        // mask: 0x41 with mask 0x03 gives 0x42.
        to[at] = (at < fromLength ? image.bytes.get()[at] : 0) ^ mask[at - offset];
      }
    }
    matches = !FindApsGbaMismatch(facts, patch, to, static_cast<int32_t>(toLength), true, mismatch);
    // The right source with a wrong result means the patch itself is bad. With another source the
    // result is kept, and the mismatch is reported through the return value.
    if (fromSource && !matches) throw PatchError{msg::kPatchDamaged};
  } else {
    WalkN64Records(patch + facts.recordsAt, patch + patchLength,
                   [&](uint32_t offset, uint8_t size, const uint8_t* data, uint32_t count) {
                     if (size == 0) {
                       std::memset(to + offset, data[0], count);
                     } else {
                       std::memcpy(to + offset, data, count);
                     }
                   });
  }
  // Nothing after this point can throw, so bytes and length change together; the old block had to
  // live until here because the GBA loop reads from it.
  image.bytes = std::move(built);
  image.length = static_cast<int32_t>(toLength);
  return matches;
}

}  // namespace kresp
