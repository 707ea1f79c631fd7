#include "bps_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bps.h"
#include "byte_words.h"
#include "digests.h"
#include "image_memory.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

enum Action : uint64_t { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

// An index entry stands for the kKeyBytes bytes from its position on; every
// kStride-th position of the source is indexed, which keeps the index small
// and still meets every match of kKeyBytes + kStride - 1 bytes or more.
constexpr size_t kKeyBytes = 8;
constexpr size_t kStride = 4;
static_assert(kBpsSureMatch == kKeyBytes + kStride - 1);

// A match shorter than this is taken only when the next byte starts no
// better one; longer ones are taken at once.
constexpr size_t kLazyLength = 64;

// How far ahead of the scan the index slots are asked for, so that the
// memory's answer is there when the scan reaches them.
constexpr size_t kPrefetchAhead = 16;

// The target index holds every position of the bytes it learns, in buckets
// of one cache line each, in as much memory as the source index: new data
// repeats itself in short, often overlapping pieces, whose longest match is
// mostly older than the newest four of its key.
constexpr size_t kTargetWays = 16;

// A match must save this many bytes over leaving its bytes to the literal
// run: it costs its own action, and the run that it splits another one.
constexpr uint64_t kLeastGain = 2;

size_t NumberBytes(uint64_t value) {
  size_t bytes = 1;
  while (value >= 0x80) {
    value = (value >> 7) - 1;
    ++bytes;
  }
  return bytes;
}

void PutNumberTo(std::vector<uint8_t>& out, uint64_t value) {
  for (;;) {
    const auto low = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      out.push_back(0x80 | low);
      return;
    }
    out.push_back(low);
    --value;
  }
}

// A copy's move from the decoder's last place: the low bit is the sign.
uint64_t MoveNumber(uint64_t from, uint64_t at) {
  return from >= at ? (from - at) << 1 : (at - from) << 1 | 1;
}

// The number of bytes from a and b on that are equal, up to limit.
size_t ForwardMatch(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (n + 8 <= limit) {
      const uint64_t diff = Word(a + n) ^ Word(b + n);
      if (diff != 0) return n + static_cast<size_t>(std::countr_zero(diff)) / 8;
      n += 8;
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// A bucket of Ways slots per hashed key, holding the last positions put
// there plus one (0: none), newest first, in a block of image_memory.h.
template <size_t Ways>
class Index {
 public:
  static constexpr size_t kWays = Ways;

  // Room for about positions / kStride keys, whatever the ways.
  explicit Index(size_t positions) {
    const size_t buckets = std::max<size_t>(positions / kStride / kWays, 1);
    const int bits = std::max(static_cast<int>(std::bit_width(buckets - 1)), 4);
    shift_ = 64 - bits;
    const size_t bytes = (size_t{1} << bits) * kWays * sizeof(uint32_t);
    block_.reset(AllocateBlock(bytes));
    if (!block_) throw PatchError{msg::kOutOfMemory};
    std::memset(block_.get(), 0, bytes);
    slots_ = reinterpret_cast<uint32_t*>(block_.get());
  }

  void Put(const uint8_t* key, size_t position) {
    uint32_t* bucket = Bucket(key);
    std::memmove(bucket + 1, bucket, (kWays - 1) * sizeof *bucket);
    bucket[0] = static_cast<uint32_t>(position + 1);
  }

  // The positions put under key's bucket, newest first: SIZE_MAX for none.
  void Get(const uint8_t* key, size_t (&positions)[kWays]) const {
    const uint32_t* bucket = Bucket(key);
    for (size_t i = 0; i < kWays; ++i) positions[i] = size_t{bucket[i]} - 1;
  }

  void Prefetch(const uint8_t* key) const { __builtin_prefetch(Bucket(key)); }

 private:
  uint32_t* Bucket(const uint8_t* key) const {
    uint64_t bytes = 0;
    std::memcpy(&bytes, key, kKeyBytes);
    return slots_ + ((bytes * 0x9E3779B97F4A7C15u) >> shift_) * kWays;
  }

  OwnedBlock block_;
  uint32_t* slots_ = nullptr;
  int shift_ = 0;
};

// A way of writing target bytes [start, start + length): from source or
// target bytes at from.
struct Match {
  Action action = kTargetRead;
  size_t start = 0;
  size_t from = 0;
  size_t length = 0;
  uint64_t gain = 0;
};

class Encoder {
 public:
  Encoder(std::span<const uint8_t> source, std::span<const uint8_t> target,
          std::vector<uint8_t>& out)
      : source_(source),
        target_(target),
        out_(out),
        sourceIndex_(source.size()),
        targetIndex_(target.size()) {
    for (size_t i = 0; i + kKeyBytes <= source.size(); i += kStride) {
      sourceIndex_.Put(source.data() + i, i);
    }
  }

  void Encode() {
    const size_t length = target_.size();
    size_t p = 0;
    while (p < length) {
      if (p + kPrefetchAhead + kKeyBytes <= length) {
        sourceIndex_.Prefetch(target_.data() + p + kPrefetchAhead);
        targetIndex_.Prefetch(target_.data() + p + kPrefetchAhead);
      }
      const Match match = BestMatch(p);
      if (match.gain < kLeastGain || LaterIsBetter(match, p)) {
        // The byte goes to the literal run; the target index learns it, since
        // copies from the source cannot give it.
        if (p + kKeyBytes <= length) targetIndex_.Put(target_.data() + p, p);
        ++p;
        continue;
      }
      FlushLiteral(match.start);
      Emit(match);
      p = match.start + match.length;
      // What the target copies makes from its own bytes may come again; what
      // the source gives, the source index finds.
      if (match.action == kTargetCopy) IndexTarget(match.start, p);
      literalStart_ = p;
    }
    FlushLiteral(length);
  }

 private:
  // Puts the indexed positions of [from, to) into the target index.
  void IndexTarget(size_t from, size_t to) {
    const size_t end = std::min(to, target_.size() - std::min(target_.size(), kKeyBytes - 1));
    for (size_t q = from; q < end; ++q) {
      targetIndex_.Put(target_.data() + q, q);
    }
  }

  // Whether a short match at p gives way to a better one from p + 1 on, for
  // which p is left to the literal run.
  bool LaterIsBetter(const Match& match, size_t p) const {
    if (match.length >= kLazyLength || p + 1 >= target_.size()) return false;
    return BestMatch(p + 1).gain > match.gain + 1;
  }

  // The best of the matches that the indexes, the last moves and the
  // source's own place offer at p, each extended into the literal run
  // before p.
  Match BestMatch(size_t p) const {
    Match best;
    const size_t sourceLength = source_.size();
    const uint8_t* t = target_.data();
    if (p < sourceLength && source_[p] == t[p]) Consider(best, kSourceRead, p, p);
    const size_t moved = p + sourceShift_;
    if (moved != p && moved < sourceLength && source_[moved] == t[p]) {
      Consider(best, kSourceCopy, p, moved);
    }
    if (p > 0 && t[p - 1] == t[p]) Consider(best, kTargetCopy, p, p - 1);
    const size_t repeated = p + targetShift_;
    if (p > 0 && repeated < p - 1 && t[repeated] == t[p]) Consider(best, kTargetCopy, p, repeated);
    if (p + kKeyBytes <= target_.size()) {
      size_t found[decltype(sourceIndex_)::kWays];
      sourceIndex_.Get(t + p, found);
      for (const size_t at : found) {
        if (at < sourceLength) Consider(best, kSourceCopy, p, at);
      }
      size_t made[decltype(targetIndex_)::kWays];
      targetIndex_.Get(t + p, made);
      for (const size_t at : made) {
        if (at < p) Consider(best, kTargetCopy, p, at);
      }
    }
    return best;
  }

  void Consider(Match& best, Action action, size_t p, size_t from) const {
    const bool fromSource = action != kTargetCopy;
    const uint8_t* bytes = fromSource ? source_.data() : target_.data();
    const size_t left = target_.size() - p;
    size_t forward = ForwardMatch(bytes + from, target_.data() + p,
                                  fromSource ? std::min(left, source_.size() - from) : left);
    if (action == kSourceRead && forward == 0) return;
    size_t back = 0;
    const size_t backLimit = std::min(p - literalStart_, from);
    while (back < backLimit && bytes[from - back - 1] == target_[p - back - 1]) ++back;
    const size_t length = back + forward;
    if (length == 0) return;
    Match match{action, p - back, from - back, length, 0};
    const uint64_t cost = Cost(match);
    match.gain = length > cost ? length - cost : 0;
    if (match.gain > best.gain) best = match;
  }

  uint64_t Cost(const Match& match) const {
    const uint64_t actionBytes = NumberBytes((uint64_t{match.length} - 1) << 2 | match.action);
    switch (match.action) {
      case kSourceCopy: return actionBytes + NumberBytes(MoveNumber(match.from, sourceAt_));
      case kTargetCopy: return actionBytes + NumberBytes(MoveNumber(match.from, targetAt_));
      default: return actionBytes;
    }
  }

  void Emit(const Match& match) {
    PutNumber((uint64_t{match.length} - 1) << 2 | match.action);
    if (match.action == kSourceCopy) {
      PutNumber(MoveNumber(match.from, sourceAt_));
      sourceAt_ = match.from + match.length;
      sourceShift_ = match.from - match.start;
    } else if (match.action == kTargetCopy) {
      PutNumber(MoveNumber(match.from, targetAt_));
      targetAt_ = match.from + match.length;
      targetShift_ = match.from - match.start;
    }
  }

  void FlushLiteral(size_t end) {
    if (end == literalStart_) return;
    PutNumber((uint64_t{end - literalStart_} - 1) << 2 | kTargetRead);
    out_.insert(out_.end(), target_.begin() + static_cast<ptrdiff_t>(literalStart_),
                target_.begin() + static_cast<ptrdiff_t>(end));
    literalStart_ = end;
  }

  void PutNumber(uint64_t value) { PutNumberTo(out_, value); }

  std::span<const uint8_t> source_;
  std::span<const uint8_t> target_;
  std::vector<uint8_t>& out_;
  Index<4> sourceIndex_;
  Index<kTargetWays> targetIndex_;
  size_t literalStart_ = 0;
  // The decoder's places for the next copy of each kind.
  uint64_t sourceAt_ = 0;
  uint64_t targetAt_ = 0;
  // How far the last copy of each kind read from where it wrote, modulo
  // 2^64: after a changed byte or two, a moved block mostly goes on as it
  // was. The target's starts as a move that never fits.
  size_t sourceShift_ = 0;
  size_t targetShift_ = SIZE_MAX / 2;
};

void PutCrc(std::vector<uint8_t>& out, uint32_t crc) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeBps(std::span<const uint8_t> source, std::span<const uint8_t> target,
                               std::string_view metadata) {
  std::vector<uint8_t> out(std::begin(kBpsHeader), std::end(kBpsHeader));
  PutNumberTo(out, source.size());
  PutNumberTo(out, target.size());
  PutNumberTo(out, metadata.size());
  out.insert(out.end(), metadata.begin(), metadata.end());
  Encoder(source, target, out).Encode();
  PutCrc(out, Crc32(source.data(), source.size()));
  PutCrc(out, Crc32(target.data(), target.size()));
  PutCrc(out, Crc32(out.data(), out.size()));
  return out;
}

}  // namespace kresp
