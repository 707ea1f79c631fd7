#include "greedy_ips.h"

#include <algorithm>

#include "ips_encoder.h"

namespace {

constexpr size_t kFooterOffset = 0x454F46;
// One byte short of the format's limit, so that a record moved off the
// footer offset still fits.
constexpr size_t kLongestRecord = 0xFFFE;

void Put(std::vector<uint8_t>& patch, size_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) patch.push_back(static_cast<uint8_t>(value >> 8 * k));
}

// Writes [start, stop) as records of kLongestRecord bytes at most. One that
// would start at the footer offset starts a byte earlier, overlapping the
// record before it, as data unless that byte belongs to the repeat.
void PutRecords(std::vector<uint8_t>& patch, const uint8_t* modified, size_t start, size_t stop,
                bool repeat) {
  for (size_t at = start; at < stop;) {
    const size_t next = std::min(stop, at + kLongestRecord);
    size_t from = at;
    bool same = repeat;
    if (from == kFooterOffset) {
      --from;
      same = same && modified[from] == modified[at];
    }
    Put(patch, from, 3);
    if (same) {
      Put(patch, 0, 2);
      Put(patch, next - from, 2);
      patch.push_back(modified[from]);
    } else {
      Put(patch, next - from, 2);
      patch.insert(patch.end(), modified + from, modified + next);
    }
    at = next;
  }
}

// The end of the equal bytes that start at p, not past stop.
size_t RepeatEnd(const uint8_t* bytes, size_t p, size_t stop) {
  size_t q = p + 1;
  while (q < stop && bytes[q] == bytes[p]) ++q;
  return q;
}

}  // namespace

std::vector<uint8_t> GreedyEncodeIps(std::span<const uint8_t> original,
                                     std::span<const uint8_t> modified) {
  const size_t end = std::min(modified.size(), kresp::kIpsReach);
  const uint8_t* m = modified.data();
  auto mustWrite = [&](size_t i) {
    return i < original.size() ? original[i] != m[i] : m[i] != 0 || i + 1 == end;
  };
  std::vector<uint8_t> patch = {'P', 'A', 'T', 'C', 'H'};
  for (size_t i = 0;;) {
    while (i < end && !mustWrite(i)) ++i;
    if (i == end) break;
    // Changes less than 5 bytes apart form one stretch.
    size_t stop = i + 1;
    for (size_t k = stop; k < end && k - stop < 5; ++k) {
      if (mustWrite(k)) stop = k + 1;
    }
    for (size_t p = i; p < stop;) {
      size_t q = RepeatEnd(m, p, stop);
      if (q - p > 8) {
        PutRecords(patch, m, p, q, true);
      } else {
        for (size_t r; q < stop && (r = RepeatEnd(m, q, stop)) - q <= 8;) q = r;
        PutRecords(patch, m, p, q, false);
      }
      p = q;
    }
    i = stop;
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}
