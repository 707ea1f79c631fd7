#include "ips.h"

#include <cstring>

#include "image_memory.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

constexpr int32_t kRecordHeaderBytes = 5;  // offset (3) and size (2)
constexpr int32_t kRepeatBytes = 3;        // count (2) and value (1)

struct Record {
  int32_t offset;
  int32_t size;         // 0 for a repeat record
  int32_t count;        // bytes covered
  uint8_t value;        // of a repeat record
  const uint8_t* data;  // of a data record
};

// Walks the records of a patch whose header has been checked. Next() gives
// false at the footer, and on a malformed patch with fault set to its text.
class RecordReader {
 public:
  RecordReader(const uint8_t* patch, int32_t length)
      : patch_(patch),
        cursor_(patch + sizeof kIpsHeader),
        remaining_(length - static_cast<int32_t>(sizeof kIpsHeader)) {}

  bool Next(Record& record, const Message*& fault) {
    fault = nullptr;
    ++number_;
    start_ = static_cast<int32_t>(cursor_ - patch_);
    if (remaining_ == 3) {
      if (std::memcmp(cursor_, kIpsFooter, sizeof kIpsFooter) != 0) fault = &msg::kPatchMalformed;
      return false;
    }
    if (remaining_ < kRecordHeaderBytes) return Fail(fault, msg::kPatchMalformed);
    record.offset = cursor_[0] << 16 | cursor_[1] << 8 | cursor_[2];
    record.size = cursor_[3] << 8 | cursor_[4];
    Take(kRecordHeaderBytes);
    if (record.size == 0) {
      if (remaining_ < kRepeatBytes) return Fail(fault, msg::kIpsRecordMalformed);
      record.count = cursor_[0] << 8 | cursor_[1];
      record.value = cursor_[2];
      Take(kRepeatBytes);
    } else {
      if (remaining_ < record.size) return Fail(fault, msg::kIpsRecordMalformed);
      record.count = record.size;
      record.data = cursor_;
      Take(record.size);
    }
    return true;
  }

  // The record (or footer) that Next() read last: its number from 1 and
  // where it starts in the patch.
  int32_t number() const { return number_; }
  int32_t start() const { return start_; }

 private:
  static bool Fail(const Message*& fault, const Message& text) {
    fault = &text;
    return false;
  }

  void Take(int32_t bytes) {
    cursor_ += bytes;
    remaining_ -= bytes;
  }

  const uint8_t* patch_;
  const uint8_t* cursor_;
  int32_t remaining_;
  int32_t number_ = 0;
  int32_t start_ = 0;
};

}  // namespace

bool HasIpsHeader(const uint8_t* patch, int32_t patchLength) {
  return patchLength >= static_cast<int32_t>(sizeof kIpsHeader) &&
         std::memcmp(patch, kIpsHeader, sizeof kIpsHeader) == 0;
}

bool IsWellFormedIps(const uint8_t* patch, int32_t patchLength) {
  if (!HasIpsHeader(patch, patchLength)) return false;
  Record record{};
  const Message* fault = nullptr;
  for (RecordReader reader(patch, patchLength); reader.Next(record, fault);) {
  }
  return fault == nullptr;
}

void ApplyIps(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  if (!HasIpsHeader(patch, patchLength)) throw PatchError{msg::kPatchMalformed};
  // First pass: the patch's structure and the furthest end that the records
  // before a fault reach. Growing once to that end gives what growing record
  // by record gives, since records only write after growth, and it reports a
  // lack of memory before a later record's fault, as record order demands.
  // The image's bytes and length stay as they are until the second pass.
  Record record{};
  const Message* fault = nullptr;
  int32_t end = image.length;
  RecordReader structure(patch, patchLength);
  while (structure.Next(record, fault)) {
    if (record.offset + record.count > end) end = record.offset + record.count;
  }
  if (end > image.length) {
    if (!ResizeOwnedBlock(image.bytes, static_cast<size_t>(end))) {
      throw PatchError{msg::kOutOfMemory};
    }
  }
  if (fault != nullptr) {
    PatchError error{*fault};
    error.ipsRecord = structure.number();
    error.ipsRecordOffset = structure.start();
    throw error;
  }
  if (end > image.length) {
    std::memset(image.bytes.get() + image.length, 0, static_cast<size_t>(end - image.length));
    image.length = end;
  }
  // Second pass: later records win where they overlap.
  for (RecordReader reader(patch, patchLength); reader.Next(record, fault);) {
    if (record.size == 0) {
      std::memset(image.bytes.get() + record.offset, record.value,
                  static_cast<size_t>(record.count));
    } else {
      std::memcpy(image.bytes.get() + record.offset, record.data,
                  static_cast<size_t>(record.count));
    }
  }
}

namespace {

// The length of a truncated patch file's records and footer, or 0 when the
// patch has no truncation.
int32_t TruncatedPatchLength(const uint8_t* patch, int32_t patchLength) {
  if (IsWellFormedIps(patch, patchLength)) return 0;
  const int32_t records = patchLength - kIpsTruncationBytes;
  return records > 0 && IsWellFormedIps(patch, records) ? records : 0;
}

}  // namespace

bool IsIpsPatchFile(const uint8_t* patch, int32_t patchLength) {
  return IsWellFormedIps(patch, patchLength) || TruncatedPatchLength(patch, patchLength) > 0;
}

void ApplyIpsFile(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  const int32_t records = TruncatedPatchLength(patch, patchLength);
  if (records == 0) {
    ApplyIps(image, patch, patchLength);
    return;
  }
  const uint8_t* size = patch + records;
  const int32_t truncated = size[0] << 16 | size[1] << 8 | size[2];
  // The records' furthest end, as ApplyIps will grow the image to.
  int32_t end = image.length;
  Record record{};
  const Message* fault = nullptr;
  for (RecordReader reader(patch, records); reader.Next(record, fault);) {
    if (record.offset + record.count > end) end = record.offset + record.count;
  }
  if (truncated > end) throw PatchError{msg::kIpsTruncationBeyondEnd};
  ApplyIps(image, patch, records);
  image.length = truncated;
}

IpsFacts ReadIpsFile(const uint8_t* patch, int32_t patchLength) {
  IpsFacts facts;
  int32_t records = TruncatedPatchLength(patch, patchLength);
  if (records > 0) {
    const uint8_t* size = patch + records;
    facts.truncation = size[0] << 16 | size[1] << 8 | size[2];
  } else {
    records = patchLength;
  }
  Record record{};
  const Message* fault = nullptr;
  for (RecordReader reader(patch, records); reader.Next(record, fault);) ++facts.records;
  return facts;
}

}  // namespace kresp
