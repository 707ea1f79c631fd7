#include "bdf.h"

#include <bzlib.h>

#include <cstring>

#include "byte_fields.h"
#include "messages.h"
#include "patch_error.h"
#include "patch_facts.h"

namespace kresp {

namespace {

constexpr int32_t kHeaderLength = 32;
// No control number in a patch for a file the patcher loads is near this;
// keeping the old position within it keeps its sums from overflowing.
constexpr int64_t kPositionLimit = int64_t{1} << 40;

// bsdiff's numbers: eight bytes, little-endian, the top bit the sign.
int64_t Signed(const uint8_t* bytes) {
  const uint64_t magnitude = Le64(bytes) & ~(uint64_t{1} << 63);
  if (magnitude > static_cast<uint64_t>(kPositionLimit)) throw PatchError{msg::kPatchMalformed};
  const auto value = static_cast<int64_t>(magnitude);
  return bytes[7] & 0x80 ? -value : value;
}

// One bzip2 stream of the patch, read as far as it is needed.
class Stream {
 public:
  Stream(const uint8_t* bytes, uint64_t length) {
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw PatchError{msg::kOutOfMemory};
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    stream_.avail_in = static_cast<unsigned>(length);
  }
  ~Stream() { BZ2_bzDecompressEnd(&stream_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Fills out with the next count bytes; a stream that ends first, or is
  // damaged, is refused.
  void Read(uint8_t* out, uint64_t count) {
    while (count > 0) {
      if (ended_) throw PatchError{msg::kPatchMalformed};
      const auto piece = static_cast<unsigned>(std::min<uint64_t>(count, 1u << 30));
      stream_.next_out = reinterpret_cast<char*>(out);
      stream_.avail_out = piece;
      const int result = BZ2_bzDecompress(&stream_);
      if (result == BZ_STREAM_END) {
        ended_ = true;
      } else if (result == BZ_MEM_ERROR) {
        throw PatchError{msg::kOutOfMemory};
      } else if (result != BZ_OK) {
        throw PatchError{msg::kPatchCompressionBad};
      }
      const unsigned got = piece - stream_.avail_out;
      if (got == 0 && !ended_ && stream_.avail_in == 0) throw PatchError{msg::kPatchMalformed};
      out += got;
      count -= got;
    }
  }

  // Checks that the stream ends here, its own CRC with it, and that nothing
  // of the patch's share for it is left: a stream cut short or padded is
  // refused, even where the result would not need its rest.
  void Finish() {
    uint8_t spare;
    while (!ended_) {
      stream_.next_out = reinterpret_cast<char*>(&spare);
      stream_.avail_out = 1;
      const int result = BZ2_bzDecompress(&stream_);
      if (result == BZ_STREAM_END) {
        ended_ = true;
      } else if (result == BZ_MEM_ERROR) {
        throw PatchError{msg::kOutOfMemory};
      } else if (result != BZ_OK) {
        throw PatchError{msg::kPatchCompressionBad};
      }
      if (stream_.avail_out == 0 || (!ended_ && stream_.avail_in == 0)) {
        throw PatchError{msg::kPatchMalformed};
      }
    }
    if (stream_.avail_in != 0) throw PatchError{msg::kPatchMalformed};
  }

 private:
  bz_stream stream_{};
  bool ended_ = false;
};

}  // namespace

bool HasBdfHeader(const uint8_t* patch, int32_t patchLength) {
  return TextAt(patch, patch + patchLength, "BSDIFF40");
}

BdfFacts ReadBdf(const uint8_t* patch, int32_t patchLength) {
  if (!HasBdfHeader(patch, patchLength) || patchLength < kHeaderLength) {
    throw PatchError{msg::kPatchMalformed};
  }
  const int64_t control = Signed(patch + 8), diff = Signed(patch + 16), size = Signed(patch + 24);
  const int64_t rest = patchLength - kHeaderLength;
  if (control < 0 || diff < 0 || size < 0 || control > rest || diff > rest - control) {
    throw PatchError{msg::kPatchMalformed};
  }
  if (size > static_cast<int64_t>(kMaxPatchedSize)) throw PatchError{msg::kPatchTooLarge};
  BdfFacts facts;
  facts.targetSize = static_cast<uint64_t>(size);
  facts.controlLength = static_cast<uint64_t>(control);
  facts.diffLength = static_cast<uint64_t>(diff);
  facts.extraLength = static_cast<uint64_t>(rest - control - diff);
  return facts;
}

void ApplyBdf(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  const BdfFacts facts = ReadBdf(patch, patchLength);
  const uint8_t* at = patch + kHeaderLength;
  Stream control(at, facts.controlLength);
  Stream diff(at + facts.controlLength, facts.diffLength);
  Stream extra(at + facts.controlLength + facts.diffLength, facts.extraLength);
  const uint8_t* old = image.bytes.get();
  const auto oldLength = static_cast<int64_t>(image.length);
  const auto newLength = static_cast<int64_t>(facts.targetSize);
  OwnedBlock built(AllocateBlock(static_cast<size_t>(newLength) + 1));
  if (!built) throw PatchError{msg::kOutOfMemory};
  uint8_t* out = built.get();
  int64_t newAt = 0, oldAt = 0;
  while (newAt < newLength) {
    uint8_t numbers[24];
    control.Read(numbers, sizeof numbers);
    const int64_t add = Signed(numbers), copy = Signed(numbers + 8), seek = Signed(numbers + 16);
    if (add < 0 || copy < 0 || add > newLength - newAt) throw PatchError{msg::kPatchOutOfBounds};
    // The difference bytes are added to the old file's, where it has any.
    diff.Read(out + newAt, static_cast<uint64_t>(add));
    for (int64_t i = 0; i < add; ++i) {
      if (oldAt + i >= 0 && oldAt + i < oldLength) out[newAt + i] += old[oldAt + i];
    }
    newAt += add;
    oldAt += add;
    if (copy > newLength - newAt) throw PatchError{msg::kPatchOutOfBounds};
    extra.Read(out + newAt, static_cast<uint64_t>(copy));
    newAt += copy;
    oldAt += seek;
    if (oldAt > kPositionLimit || oldAt < -kPositionLimit) throw PatchError{msg::kPatchOutOfBounds};
  }
  control.Finish();
  diff.Finish();
  extra.Finish();
  image.bytes = std::move(built);
  image.length = static_cast<int32_t>(newLength);
}

}  // namespace kresp
