// The IPS encoder on pairs with long clusters: runs of changed bytes longer
// than a record, and clusters that hold the footer offset, with the record
// limits taken from the input so that both the format's own and scaled-down
// ones are tried.
//
// Input: 2 bytes (big-endian) for the record limit, 2 + v % 0xFFFE (0xFFFD
// gives the format's 0xFFFF); 3 bytes for the footer offset (0 reads as 1);
// 3 bytes for the reach (0xFFFFFF: the format's); then steps of 4 bytes,
// each [kind, count high, count low, value] adding count + 1 bytes to the
// pair, at most 128 KiB in all (two records of the format's longest):
//   kind & 3 == 0: equal bytes, value in both files;
//   kind & 3 == 1: a run of value in MODIFIED over value ^ (kind & 0xF8);
//   kind & 3 == 2: varied bytes in MODIFIED over a run of value;
//   kind & 3 == 3: MODIFIED grows past ORIGINAL, which ends there, by a
//                  run of value (varied bytes when bit 3 is set): every
//                  later step adds to MODIFIED only.
// The patch is checked against the record rules, applied by the patcher's
// own applier, and, where the pair is small enough, its size is compared
// with the smallest by the plain definition.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image_memory.h"
#include "ips.h"
#include "ips_encoder.h"
#include "patch_error.h"

namespace kresp {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxPairBytes = 128 << 10;
// The plain definition takes steps of the record limit for every byte.
constexpr size_t kMaxPlainSteps = 1 << 20;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_encode: %s\n", what);
  std::abort();
}

size_t Read(const uint8_t* data, int count) {
  size_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | data[i];
  return value;
}

void BuildPair(const uint8_t* data, size_t size, Bytes& original, Bytes& modified) {
  bool grown = false;
  for (; size >= 4 && modified.size() < kMaxPairBytes; data += 4, size -= 4) {
    const uint8_t kind = data[0];
    const uint8_t value = data[3];
    const size_t count = std::min(Read(data + 1, 2) + 1, kMaxPairBytes - modified.size());
    grown = grown || (kind & 3) == 3;
    for (size_t i = 0; i < count; ++i) {
      uint8_t before = value;
      uint8_t after = value;
      switch (kind & 3) {
        case 1: before = value ^ (kind & 0xF8); break;
        case 2: after = static_cast<uint8_t>(value + i * ((kind >> 3) | 1)); break;
        case 3:
          if (kind & 8) after = static_cast<uint8_t>(value + i);
          break;
      }
      if (!grown) original.push_back(before);
      modified.push_back(after);
    }
  }
}

// Reads the patch record by record: offsets ascending, no overlap, no
// record at the footer offset or past end, counts within the limit, repeat
// records of 4 bytes or more; true when some record ends exactly at end.
bool CheckRecords(const Bytes& patch, const IpsRecordLimits& limits, size_t end) {
  if (patch.size() < 8 || std::memcmp(patch.data(), "PATCH", 5) != 0 ||
      std::memcmp(patch.data() + patch.size() - 3, "EOF", 3) != 0) {
    Fail("no header or footer");
  }
  const size_t records = patch.size() - 3;
  size_t previousEnd = 0;
  bool endsAtEnd = false;
  for (size_t at = 5; at < records;) {
    if (at + 5 > records) Fail("a record header cut short");
    const size_t offset = Read(patch.data() + at, 3);
    size_t count = Read(patch.data() + at + 3, 2);
    at += 5;
    if (count == 0) {
      if (at + 3 > records) Fail("a repeat record cut short");
      count = Read(patch.data() + at, 2);
      at += 3;
      if (count < 4) Fail("a repeat record of fewer than 4 bytes");
    } else {
      at += count;
      if (at > records) Fail("a data record past the footer");
    }
    if (count > limits.maxRecordBytes) Fail("a record longer than the limit");
    if (offset == limits.footerOffset) Fail("a record at the footer offset");
    if (offset < previousEnd) Fail("a record overlaps or goes back");
    if (offset + count > end) Fail("a record past the reach");
    previousEnd = offset + count;
    endsAtEnd = endsAtEnd || previousEnd == end;
  }
  return endsAtEnd;
}

// ORIGINAL with the patch applied by the patcher's own applier; false when
// the capped heap refuses the image the records grow it to. Nothing else
// may fail.
bool Applied(const Bytes& original, const Bytes& patch, Bytes& image) {
  TargetImage target;
  target.bytes.reset(AllocateBlock(std::max<size_t>(original.size(), 1)));
  if (target.bytes == nullptr) return false;
  if (!original.empty()) std::memcpy(target.bytes.get(), original.data(), original.size());
  target.length = static_cast<int32_t>(original.size());
  bool applied = true;
  try {
    ApplyIps(target, patch.data(), static_cast<int32_t>(patch.size()));
    image.assign(target.bytes.get(), target.bytes.get() + target.length);
  } catch (const PatchError& error) {
    if (!IsOutOfMemory(error)) Fail("the patch is refused");
    applied = false;
  }
  return applied;
}

bool MustWrite(const Bytes& original, const Bytes& modified, size_t end, size_t i) {
  return i < original.size() ? original[i] != modified[i] : modified[i] != 0 || i + 1 == end;
}

// The smallest patch's size by the plain definition: the cheapest way to end
// the first e bytes leaves byte e - 1 alone (if it needs no writing) or ends
// with one record [s, e), data or repeat, that the limits allow.
size_t SmallestPatchSize(const Bytes& original, const Bytes& modified, size_t end,
                         const IpsRecordLimits& limits) {
  std::vector<size_t> best(end + 1, SIZE_MAX / 2);
  best[0] = 0;
  for (size_t e = 1; e <= end; ++e) {
    if (!MustWrite(original, modified, end, e - 1)) best[e] = best[e - 1];
    bool equal = true;
    for (size_t s = e; s-- > 0 && e - s <= limits.maxRecordBytes;) {
      equal = equal && modified[s] == modified[e - 1];
      if (s == limits.footerOffset) continue;
      best[e] = std::min(best[e], best[s] + 5 + (e - s));
      if (equal) best[e] = std::min(best[e], best[s] + 8);
    }
  }
  return 5 + best[end] + 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  IpsRecordLimits limits;
  limits.maxRecordBytes = 2 + Read(data, 2) % 0xFFFE;
  limits.footerOffset = std::max<size_t>(1, Read(data + 2, 3));
  const size_t reachRead = Read(data + 5, 3);
  const size_t reach = reachRead == 0xFFFFFF ? kIpsReach : reachRead;
  Bytes original, modified;
  BuildPair(data + 8, size - 8, original, modified);
  const size_t end = std::min({modified.size(), reach, kIpsReach});

  const Bytes patch = EncodeIps(original, modified, reach, limits);
  const bool endsAtEnd = CheckRecords(patch, limits, end);
  if (end > original.size() && !endsAtEnd) Fail("the growth has no record that ends it");

  Bytes image;
  if (!Applied(original, patch, image)) return 0;
  Bytes expected(modified.begin(), modified.begin() + static_cast<ptrdiff_t>(end));
  if (original.size() > end)
    expected.insert(expected.end(), original.begin() + end, original.end());
  if (image != expected) Fail("the patch does not give MODIFIED");

  if (end * std::min(end, limits.maxRecordBytes) <= kMaxPlainSteps &&
      patch.size() != SmallestPatchSize(original, modified, end, limits)) {
    Fail("not the smallest patch");
  }
  return 0;
}

}  // namespace kresp
