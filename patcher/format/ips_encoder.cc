#include "ips_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "byte_words.h"
#include "image_memory.h"
#include "ips.h"
#include "page_mapping.h"

namespace kresp {

// What is being minimised. A byte below L must be written where it differs
// from ORIGINAL, or, past ORIGINAL's end, where it is not 0; the last byte
// also when the image grows, so that a record ends at L. A patch is a set of
// disjoint records inside [0, L) covering those bytes: a data record over
// [s, e) costs 5 + (e - s) bytes and may cover anything, a repeat record
// costs 8 and covers bytes of MODIFIED that are all equal.
//
// Repeats shorter than 4 never pay: a repeat record of count c <= 3 costs
// 8 >= 5 + c, what a data record at the same offset over the same bytes
// costs. So repeat records are only weighed over repeats of 4 or more.
//
// Long unchanged gaps split the problem. Take an unchanged gap [a, b) between
// two bytes to write, a - 1 and b, and b' = b, or b - 1 where b is the
// footer offset. Cut every record of a smallest patch at the gap: a record
// crossing a ends at a, one crossing b starts at b', those inside it go. None
// costs more. A data record over the whole gap becomes two and costs
// 5 - (b' - a) more, which is not positive once b' - a >= 5. A repeat
// record over the whole gap cannot be cut cheaply, but it needs MODIFIED's
// bytes a - 1 to b all equal and b - a + 2 <= the record limit. Where neither
// can happen, some smallest patch has no record across the gap, and the bytes
// on either side form separate clusters, each solved on its own: from its
// first byte to write (one earlier at the footer offset) to its last.
//
// Inside a cluster, an exact dynamic programme runs over its bytes, with
// cost[j] the size of the smallest records covering what must be written in
// the cluster's first j bytes:
//   cost[j] = cost[j - 1] when byte j - 1 needs no writing, and otherwise the
//   least of  cost[s] + 5 + (j - s)  for data records [s, j) and
//             cost[s] + 8            for repeat records [s, j),
// over starts s no further back than the record limit and not at the footer
// offset. cost never falls as j grows (cutting a record's last byte never
// costs more), so the best repeat start is the earliest one allowed and
// needs a look-up only; the best data start is the least cost[s] - s in a
// sliding window, kept in a monotone queue. The record limit can put a record
// boundary on any byte of a long cluster, which is why the programme visits
// each of them; its windows hold at most 65,536 entries. cost rises by at
// most 7 from one byte to the next (a one-byte data record, or a two-byte one
// at the footer offset), so the steps are kept in half a byte each. The
// records are then read back from the last byte: at each byte to write, the
// latest start whose record makes up the cost, data before repeat, so
// that a repeat record always covers 4 or more. That walk passes every
// byte once, and so does the programme: time is linear, and the memory beyond
// the patch is half a byte per byte of the largest cluster plus the windows.
//
// Most clusters are shorter than the record limit and hold no footer offset;
// there no start leaves the window, and the programme keeps a running least
// instead of the queue. Once a repeat record makes up the cost inside a run
// of equal bytes, the cost stays until the run ends, and the programme skips
// to its end; the walk back skips steps of 0, where no record can start. In
// a long cluster, while one data record goes on over bytes that all change
// and differ from their neighbours, the programme takes eight bytes a step.

namespace {

constexpr uint32_t kDataRecordOverhead = 5;  // offset (3) and size (2)
constexpr uint32_t kRepeatRecordBytes = 8;   // offset, size 0, count (2), value
constexpr size_t kShortestPayingRepeat = 4;
constexpr size_t kShortestSplittingGap = 5;

struct Pair {
  const uint8_t* original;
  size_t originalSize;
  const uint8_t* modified;
  size_t end;  // L
};

bool MustWrite(const Pair& pair, size_t i) {
  if (i < pair.originalSize) return pair.original[i] != pair.modified[i];
  return pair.modified[i] != 0 || i + 1 == pair.end;
}

// The bytes of original and modified at i to i + 7 XOR-ed: 0 where they
// are the same.
uint64_t Changes(const Pair& pair, size_t i) {
  return Word(pair.original + i) ^ Word(pair.modified + i);
}

// The first byte from i on that must be written, or end. Unchanged
// stretches go by 32 or eight bytes at a time.
size_t NextToWrite(const Pair& pair, size_t i) {
  const size_t common = std::min(pair.originalSize, pair.end);
  while (i + 32 <= common && (Changes(pair, i) | Changes(pair, i + 8) | Changes(pair, i + 16) |
                              Changes(pair, i + 24)) == 0) {
    i += 32;
  }
  while (i < common) {
    if (i + 8 <= common && Changes(pair, i) == 0) {
      i += 8;
    } else if (pair.original[i] != pair.modified[i]) {
      return i;
    } else {
      ++i;
    }
  }
  // Past ORIGINAL's end: the grown image holds zeros, and its last byte is
  // written anyway.
  while (i + 1 < pair.end) {
    if (i + 9 <= pair.end && Word(pair.modified + i) == 0) {
      i += 8;
    } else if (pair.modified[i] != 0) {
      return i;
    } else {
      ++i;
    }
  }
  return i;
}

// The first byte from i on that needs no writing, or end. Changed stretches
// of ORIGINAL go by eight bytes at a time.
size_t NextUnchanged(const Pair& pair, size_t i) {
  const size_t common = std::min(pair.originalSize, pair.end);
  while (i + 8 <= common && NoZeroByte(Changes(pair, i))) i += 8;
  while (i < pair.end && MustWrite(pair, i)) ++i;
  return i;
}

// The first position from i on, below end, whose byte is not value, or end.
size_t EqualRunEnd(const uint8_t* bytes, size_t i, size_t end, uint8_t value) {
  const uint64_t spread = value * 0x0101010101010101u;
  while (i + 8 <= end && Word(bytes + i) == spread) i += 8;
  while (i < end && bytes[i] == value) ++i;
  return i;
}

// Whether some smallest patch has no record across the unchanged gap [a, b),
// where a - 1 and b must be written (see the top of this file).
bool GapSplits(const Pair& pair, const IpsRecordLimits& limits, size_t a, size_t b) {
  const size_t gap = b - a - (b == limits.footerOffset ? 1 : 0);
  if (gap < kShortestSplittingGap) return false;
  if (b - a + 2 > limits.maxRecordBytes) return true;
  for (size_t i = a - 1; i < b; ++i) {
    if (pair.modified[i] != pair.modified[b]) return true;
  }
  return false;
}

struct Record {
  size_t start;
  size_t end;
  bool repeat;
};

// A data start s of the programme's queue, with its rank cost[s] - s.
struct DataStart {
  uint32_t at;
  int64_t rank;
};

// Buffers reused from cluster to cluster.
struct Workspace {
  // cost[j] - cost[j - 1], half a byte each, in a block of image_memory.h:
  // a long cluster's steps take few page faults.
  OwnedBlock steps;
  size_t stepsRoom = 0;
  // Left untouched by the clusters that need no window.
  std::unique_ptr<uint32_t[]> costWindow;   // cost[s] at s & mask
  std::unique_ptr<DataStart[]> startQueue;  // by rising rank, at index & mask
  size_t mask;
  std::vector<Record> records;
};

void PutStep(uint8_t* steps, size_t j, uint32_t step) {
  steps[j >> 1] = static_cast<uint8_t>(steps[j >> 1] | step << (j & 1) * 4);
}

// Sixteen steps of 1, as eight bytes of steps.
constexpr uint64_t kSixteenOnes = 0x1111111111111111u;

uint32_t Step(const uint8_t* steps, size_t j) { return steps[j >> 1] >> (j & 1) * 4 & 0xF; }

void Put16(std::vector<uint8_t>& patch, size_t value) {
  patch.insert(patch.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

void PutRecord(std::vector<uint8_t>& patch, const Pair& pair, const Record& record) {
  const size_t count = record.end - record.start;
  patch.insert(patch.end(),
               {static_cast<uint8_t>(record.start >> 16), static_cast<uint8_t>(record.start >> 8),
                static_cast<uint8_t>(record.start)});
  if (record.repeat) {
    Put16(patch, 0);
    Put16(patch, count);
    patch.push_back(pair.modified[record.start]);
  } else {
    Put16(patch, count);
    patch.insert(patch.end(), pair.modified + record.start, pair.modified + record.end);
  }
}

// The programme's forward pass over a cluster of length bytes from first:
// fills steps and returns cost[length]. This is the general one, for a
// cluster longer than the record limit or holding the footer offset. Inside
// ORIGINAL, a byte needs writing where it differs.
template <bool kInsideOriginal>
uint32_t WindowedSteps(const Pair& pair, const IpsRecordLimits& limits, size_t first, size_t length,
                       size_t footer, Workspace& work, uint8_t* steps) {
  const uint8_t* bytes = pair.modified + first;
  const uint8_t* original = pair.original + first;
  const size_t limit = limits.maxRecordBytes;
  const size_t mask = work.mask;
  uint32_t* costs = work.costWindow.get();
  DataStart* queue = work.startQueue.get();
  costs[0] = 0;
  size_t head = 0, tail = 0;  // the queue is [head, tail)
  // The head's rank, kept out of memory: most steps only push a start that
  // becomes the head or leaves it.
  int64_t headRank = 0;
  size_t repeatStart = 0;  // of the equal bytes that end at j - 1
  uint32_t cost = 0;       // cost[j - 1], then cost[j]
  for (size_t j = 1; j <= length; ++j) {
    if constexpr (kInsideOriginal) {
      // While the head's data record makes up the cost and goes on over
      // bytes that all change and differ from the byte before them, each
      // step is 1 and each new start only takes the place of the queue's
      // last, which has the same rank; no repeat and no head leaving the
      // window interferes. Such bytes go eight at a time.
      while (j >= 2 && j + 7 <= length && head + 2 <= tail &&
             static_cast<int64_t>(cost) == headRank + static_cast<int64_t>(j) + 4 &&
             queue[(tail - 1) & mask].rank == headRank + kDataRecordOverhead &&
             queue[head & mask].at + limit >= j + 7 && (footer + 1 < j || footer > j + 6) &&
             NoZeroByte(Word(original + j - 1) ^ Word(bytes + j - 1)) &&
             NoZeroByte(Word(bytes + j - 1) ^ Word(bytes + j - 2))) {
        queue[(tail - 1) & mask].at = static_cast<uint32_t>(j + 6);
        for (size_t k = 0; k < 8; ++k) {
          PutStep(steps, j + k, 1);
          costs[(j + k) & mask] = cost + static_cast<uint32_t>(k) + 1;
        }
        cost += 8;
        j += 8;
        repeatStart = j - 2;
      }
      if (j > length) break;
    }
    const size_t oldest = j > limit ? j - limit : 0;
    bool headLeft = false;
    while (head < tail && queue[head & mask].at < oldest) {
      ++head;
      headLeft = true;
    }
    if (j - 1 != footer) {
      const int64_t rank = static_cast<int64_t>(cost) - static_cast<int64_t>(j - 1);
      while (head < tail && queue[(tail - 1) & mask].rank >= rank) --tail;
      if (head == tail) {
        headRank = rank;
        headLeft = false;
      }
      queue[tail++ & mask] = {static_cast<uint32_t>(j - 1), rank};
    }
    if (headLeft && head < tail) headRank = queue[head & mask].rank;
    const uint8_t byte = bytes[j - 1];
    if (j >= 2 && byte != bytes[j - 2]) repeatStart = j - 1;
    if (kInsideOriginal ? original[j - 1] != byte : MustWrite(pair, first + j - 1)) {
      uint32_t next =
          static_cast<uint32_t>(headRank + static_cast<int64_t>(j)) + kDataRecordOverhead;
      size_t repeatFrom = std::max(oldest, repeatStart);
      if (repeatFrom == footer) ++repeatFrom;
      if (repeatFrom + kShortestPayingRepeat <= j) {
        next = std::min(next, costs[repeatFrom & mask] + kRepeatRecordBytes);
      }
      PutStep(steps, j, next - cost);
      cost = next;
    }
    costs[j & mask] = cost;
  }
  return cost;
}

// The same for a cluster no longer than the record limit and without the
// footer offset, as most are: no start leaves the window, so the best data
// start is a running least of cost[s] - s, and the repeat start's cost is
// kept from when its run begins. Inside ORIGINAL, a byte needs writing where
// it differs.
template <bool kInsideOriginal>
uint32_t ShortSteps(const Pair& pair, size_t first, size_t length, uint8_t* steps) {
  const uint8_t* bytes = pair.modified + first;
  const uint8_t* original = pair.original + first;
  int64_t bestRank = 0;     // the least cost[s] - s over s < j
  size_t repeatStart = 0;   // of the equal bytes that end at j - 1
  uint32_t repeatCost = 0;  // cost[repeatStart]
  uint32_t cost = 0;        // cost[j - 1], then cost[j]
  uint8_t previousByte = bytes[0];
  for (size_t j = 1; j <= length; ++j) {
    bestRank = std::min(bestRank, static_cast<int64_t>(cost) - static_cast<int64_t>(j - 1));
    const uint8_t byte = bytes[j - 1];
    if (byte != previousByte) {
      repeatStart = j - 1;
      repeatCost = cost;
    }
    previousByte = byte;
    if (kInsideOriginal ? original[j - 1] != byte : MustWrite(pair, first + j - 1)) {
      uint32_t next =
          static_cast<uint32_t>(bestRank + static_cast<int64_t>(j)) + kDataRecordOverhead;
      if (repeatStart + kShortestPayingRepeat <= j) {
        next = std::min(next, repeatCost + kRepeatRecordBytes);
      }
      PutStep(steps, j, next - cost);
      cost = next;
      // Once the repeat record makes up the cost, no start makes it less
      // while the run of equal bytes goes on: cost stays and steps stay 0.
      // As data starts, the skipped bytes are worth less than the one after
      // the run, which the next step weighs.
      if (repeatStart + kShortestPayingRepeat <= j && cost == repeatCost + kRepeatRecordBytes) {
        j = EqualRunEnd(bytes, j, length, byte);
      }
    }
  }
  return cost;
}

// Appends the smallest records for the cluster [first, last); positions j
// below are relative to first.
void EncodeCluster(const Pair& pair, const IpsRecordLimits& limits, size_t first, size_t last,
                   Workspace& work, std::vector<uint8_t>& patch) {
  const uint8_t* bytes = pair.modified + first;
  const size_t length = last - first;
  // The footer offset as a position in the cluster; length when outside it.
  const size_t footer = limits.footerOffset >= first && limits.footerOffset < last
                            ? limits.footerOffset - first
                            : length;

  const size_t stepBytes = length / 2 + 1;
  if (stepBytes > work.stepsRoom) {
    if (!ResizeOwnedBlock(work.steps, stepBytes)) throw std::bad_alloc();
    work.stepsRoom = stepBytes;
  }
  uint8_t* steps = work.steps.get();
  std::memset(steps, 0, stepBytes);
  uint32_t cost;
  const bool inside = last <= pair.originalSize;
  if (length > limits.maxRecordBytes || footer != length) {
    cost = inside ? WindowedSteps<true>(pair, limits, first, length, footer, work, steps)
                  : WindowedSteps<false>(pair, limits, first, length, footer, work, steps);
  } else {
    cost = inside ? ShortSteps<true>(pair, first, length, steps)
                  : ShortSteps<false>(pair, first, length, steps);
  }

  // Reads the records back from the end.
  work.records.clear();
  for (size_t j = length; j > 0;) {
    if (!MustWrite(pair, first + j - 1)) {
      --j;
      continue;
    }
    const uint8_t value = bytes[j - 1];
    uint32_t startCost = cost;
    // No record from a start whose cost is still cost makes it up: the
    // steps of 0 below j go 16 at a time.
    size_t s = j;
    for (;;) {
      if (s % 2 == 1 && s >= 15 && Word(steps + s / 2 - 7) == 0) {
        s -= 16;
      } else if (Step(steps, s) == 0) {
        --s;
      } else {
        break;
      }
    }
    bool equal = EqualRunEnd(bytes, s, j, value) == j;
    for (;;) {
      startCost -= Step(steps, s);
      --s;
      equal = equal && bytes[s] == value;
      if (s == footer) continue;
      if (startCost + kDataRecordOverhead + (j - s) == cost) {
        work.records.push_back({first + s, first + j, false});
        break;
      }
      if (equal && startCost + kRepeatRecordBytes == cost) {
        work.records.push_back({first + s, first + j, true});
        break;
      }
      // Below s, over steps of 1, cost[s] - s stays: no data record from
      // there makes up the cost either, nor a repeat once the bytes differ.
      // Those go 16 at a time.
      while (!equal && s >= 16 && Step(steps, s) == 1) {
        const size_t skip = s % 2 == 1 && Word(steps + s / 2 - 7) == kSixteenOnes ? 16 : 1;
        s -= skip;
        startCost -= static_cast<uint32_t>(skip);
      }
    }
    j = s;
    cost = startCost;
  }
  for (size_t k = work.records.size(); k > 0; --k) PutRecord(patch, pair, work.records[k - 1]);
}

// Calls visit(first, last) for each cluster, in order.
template <typename Visit>
void ForEachCluster(const Pair& pair, const IpsRecordLimits& limits, Visit visit) {
  size_t next = NextToWrite(pair, 0);
  while (next < pair.end) {
    const size_t first = next == limits.footerOffset ? next - 1 : next;
    size_t last = NextUnchanged(pair, next);
    while ((next = NextToWrite(pair, last)) < pair.end && !GapSplits(pair, limits, last, next)) {
      last = NextUnchanged(pair, next);
    }
    visit(first, last);
  }
}

}  // namespace

std::vector<uint8_t> EncodeIps(std::span<const uint8_t> original, std::span<const uint8_t> modified,
                               size_t reach) {
  return EncodeIps(original, modified, reach, IpsRecordLimits{});
}

std::vector<uint8_t> EncodeIps(std::span<const uint8_t> original, std::span<const uint8_t> modified,
                               size_t reach, const IpsRecordLimits& limits) {
  const Pair pair{original.data(), original.size(), modified.data(),
                  std::min({modified.size(), reach, kIpsReach})};
  std::vector<uint8_t> patch(std::begin(kIpsHeader), std::end(kIpsHeader));
  Workspace work;
  const size_t window = std::bit_ceil(std::min(limits.maxRecordBytes, pair.end) + 1);
  work.costWindow.reset(new uint32_t[window]);
  work.startQueue.reset(new DataStart[window]);
  work.mask = window - 1;

  // The patch's room is taken once, so that it is neither copied nor touched
  // twice while it grows. A cluster of n bytes costs at most n and a data
  // record's overhead for every maxRecordBytes - 1 bytes and one more; the
  // clusters lie 5 or more bytes apart inside [0, L), so their n + 5 add up
  // to at most L + 5. Room that is never filled is never touched.
  patch.reserve(patch.size() + pair.end + kDataRecordOverhead +
                kDataRecordOverhead * (pair.end / (limits.maxRecordBytes - 1)) + sizeof kIpsFooter);
  // A patch of megabytes would otherwise take a page fault every 4 KiB.
  AskForLargePages(patch.data(), patch.capacity());
  ForEachCluster(pair, limits, [&](size_t first, size_t last) {
    EncodeCluster(pair, limits, first, last, work, patch);
  });
  patch.insert(patch.end(), std::begin(kIpsFooter), std::end(kIpsFooter));
  return patch;
}

}  // namespace kresp
