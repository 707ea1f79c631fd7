/*
 * Reads PPF patches of versions 1.0, 2.0 and 3.0 and writes their records into an image of fixed
 * length. ReadPpf walks the whole patch once, checking its structure and noting where the records
 * lie and how far they reach. ApplyPpf calls it before touching the image, compares that reach
 * with the image's length, and then walks the same records again without further checks, so the
 * two loops must agree on the record layout. PpfBlockMatches is a separate question that ApplyPpf
 * does not ask.
 */
#include "ppf.h"

#include <cstring>

#include "byte_fields.h"
#include "messages.h"
#include "patch_error.h"
#include "patch_facts.h"

namespace kresp {

namespace {

constexpr int32_t kDescriptionAt = 6;
constexpr int32_t kDescriptionLength = 50;
// Image offsets of the block that PpfBlockMatches compares; the second applies only to a 3.0 patch
// whose image type is 1.
constexpr uint32_t kBinBlockOffset = 0x9320;
constexpr uint32_t kGiBlockOffset = 0x80A0;
constexpr char kDizBegin[] = "@BEGIN_FILE_ID.DIZ";
constexpr char kDizEnd[] = "@END_FILE_ID.DIZ";
constexpr int32_t kDizBeginLength = sizeof kDizBegin - 1;
constexpr int32_t kDizEndLength = sizeof kDizEnd - 1;

// Where the FILE_ID.DIZ trailer begins, or patchLength when there is none
// (a trailer that does not hold together is read as records, and refused).
// The trailer is the begin mark, the text, the end mark and the text's
// length: four bytes in 2.0, two in 3.0; either width is taken, as writers
// differ.
int32_t FindFileId(const uint8_t* patch, int32_t patchLength, int32_t from, PpfFacts& facts) {
  // The version's own width is tried first, so the other counts only where that one finds no whole
  // trailer.
  for (const int32_t width : {facts.version == 2 ? 4 : 2, facts.version == 2 ? 2 : 4}) {
    const int32_t markAt = patchLength - width - kDizEndLength;
    if (markAt - from < kDizBeginLength ||
        std::memcmp(patch + markAt, kDizEnd, kDizEndLength) != 0) {
      continue;
    }
    const uint32_t textLength =
        width == 4 ? Le32(patch + patchLength - 4) : Le16(patch + patchLength - 2);
    // Keeps beginAt at or after from, and the cast below in range. With from 60, a 10-byte text,
    // width 2 and 106 bytes of patch, markAt is 88 and beginAt 88 - 10 - 18 = 60, which leaves no
    // records.
    if (textLength > static_cast<uint32_t>(markAt - from - kDizBeginLength)) continue;
    const int32_t beginAt = markAt - static_cast<int32_t>(textLength) - kDizBeginLength;
    if (std::memcmp(patch + beginAt, kDizBegin, kDizBeginLength) != 0) continue;
    facts.fileId.assign(reinterpret_cast<const char*>(patch + beginAt + kDizBeginLength),
                        textLength);
    return beginAt;
  }
  return patchLength;
}

}  // namespace

bool HasPpfHeader(const uint8_t* patch, int32_t patchLength) {
  return patchLength >= 5 &&
         (TextAt(patch, patch + 5, "PPF10") || TextAt(patch, patch + 5, "PPF20") ||
          TextAt(patch, patch + 5, "PPF30"));
}

PpfFacts ReadPpf(const uint8_t* patch, int32_t patchLength) {
  PpfFacts facts;
  if (!HasPpfHeader(patch, patchLength) || patchLength < kDescriptionAt + kDescriptionLength) {
    throw PatchError{msg::kPatchMalformed};
  }
  facts.version = patch[3] - '0';
  // The encoding byte names the version again.
  if (patch[5] != facts.version - 1) throw PatchError{msg::kPatchMalformed};
  int32_t description = kDescriptionLength;
  // Padding of spaces or zeros is cut from the end only; a field of nothing else gives an empty
  // text.
  while (description > 0 && (patch[kDescriptionAt + description - 1] == ' ' ||
                             patch[kDescriptionAt + description - 1] == 0)) {
    --description;
  }
  facts.description.assign(reinterpret_cast<const char*>(patch + kDescriptionAt),
                           static_cast<size_t>(description));
  int32_t at = kDescriptionAt + kDescriptionLength;
  if (facts.version == 2) {
    if (patchLength < at + 4 + kPpfBlockLength) throw PatchError{msg::kPatchMalformed};
    facts.hasSourceSize = true;
    facts.sourceSize = Le32(patch + at);
    facts.blockAt = at + 4;
    facts.blockOffset = kBinBlockOffset;
    at += 4 + kPpfBlockLength;
  } else if (facts.version == 3) {
    if (patchLength < at + 4) throw PatchError{msg::kPatchMalformed};
    const uint8_t imageType = patch[at], blockCheck = patch[at + 1], undo = patch[at + 2];
    if (imageType > 1 || blockCheck > 1 || undo > 1) throw PatchError{msg::kPatchMalformed};
    facts.gi = imageType == 1;
    facts.undo = undo == 1;
    at += 4;
    if (blockCheck == 1) {
      if (patchLength < at + kPpfBlockLength) throw PatchError{msg::kPatchMalformed};
      facts.blockAt = at;
      facts.blockOffset = facts.gi ? kGiBlockOffset : kBinBlockOffset;
      at += kPpfBlockLength;
    }
  }
  facts.recordsAt = at;
  // The trailer must be found before the walk, or its text would be parsed as records.
  facts.recordsEnd = facts.version == 1 ? patchLength : FindFileId(patch, patchLength, at, facts);
  const uint8_t* cursor = patch + at;
  const uint8_t* end = patch + facts.recordsEnd;
  const int32_t offsetBytes = facts.version == 3 ? 8 : 4;
  while (cursor < end) {
    if (end - cursor < offsetBytes + 1) throw PatchError{msg::kPatchMalformed};
    const uint64_t offset = offsetBytes == 8 ? Le64(cursor) : Le32(cursor);
    const uint8_t size = cursor[offsetBytes];
    cursor += offsetBytes + 1;
    uint64_t count = size;
    if (size == 0 && facts.version == 1) {
      // 1.0's repeat: a value and how many times it stands.
      if (end - cursor < 2) throw PatchError{msg::kPatchMalformed};
      count = cursor[1];
      cursor += 2;
    } else {
      // With undo, a second run of size bytes follows the new ones, so a record of size 16 takes
      // 32 bytes here. Size 0 is refused outside 1.0, which lets ApplyPpf take it for a repeat
      // without looking at the version.
      const int64_t body = facts.undo ? 2 * int64_t{size} : size;
      if (size == 0 || end - cursor < body) throw PatchError{msg::kPatchMalformed};
      cursor += body;
    }
    // Testing offset first keeps the subtraction from wrapping, and the sum below from
    // overflowing, even for a 64-bit offset near its top.
    if (offset > kMaxPatchedSize || count > kMaxPatchedSize - offset) {
      throw PatchError{msg::kPatchOutOfBounds};
    }
    if (offset + count > facts.end) facts.end = offset + count;
    ++facts.records;
  }
  return facts;
}

bool PpfBlockMatches(const PpfFacts& facts, const uint8_t* patch, const uint8_t* image,
                     int32_t imageLength) {
  // 0 stands for no block, as a real one always lies behind the header; such a patch matches any
  // image.
  if (facts.blockAt == 0) return true;
  return static_cast<uint64_t>(imageLength) >= uint64_t{facts.blockOffset} + kPpfBlockLength &&
         std::memcmp(image + facts.blockOffset, patch + facts.blockAt, kPpfBlockLength) == 0;
}

void ApplyPpf(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  const PpfFacts facts = ReadPpf(patch, patchLength);
  // The furthest record end covers every record, so this one test bounds all writes below. An
  // image is never grown: a record may end exactly at its length, not past it.
  if (facts.end > static_cast<uint64_t>(image.length)) throw PatchError{msg::kPatchOutOfBounds};
  const uint8_t* cursor = patch + facts.recordsAt;
  const uint8_t* end = patch + facts.recordsEnd;
  const int32_t offsetBytes = facts.version == 3 ? 8 : 4;
  uint8_t* bytes = image.bytes.get();
  while (cursor < end) {
    const uint64_t offset = offsetBytes == 8 ? Le64(cursor) : Le32(cursor);
    const uint8_t size = cursor[offsetBytes];
    cursor += offsetBytes + 1;
    if (size == 0) {
      std::memset(bytes + offset, cursor[0], cursor[1]);
      cursor += 2;
    } else {
      std::memcpy(bytes + offset, cursor, size);
      // Steps over the undo bytes, which are never written or compared.
      cursor += facts.undo ? 2 * size : size;
    }
  }
}

}  // namespace kresp
