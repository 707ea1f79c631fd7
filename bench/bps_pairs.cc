/*
 * Makes the original and modified images that a BPS encoder is measured and tested on. MakeBpsPair
 * picks a recipe by name and scales it by shift, while MakeSmallBpsPair applies a few random edits
 * to a tiny image. Both start from RomLike, or Text for the text pair, then derive modified from
 * original by copying, inserting and overwriting. Seeds differ between the steps of a recipe, so
 * new data does not repeat the original's random sequence.
 */
#include "bps_pairs.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

// An image like a cartridge's: banks of random bytes (code and compressed
// data), of repeated small patterns with changes (tiles, tables), and of
// fill.
Bytes RomLike(size_t size, uint64_t seed) {
  // Each bank of 4096 bytes draws one kind: 0 to 5 random, 6 and 7 a pattern, 8 zeros, 9 0xFF. The
  // last bank may be short.
  Bytes image(size);
  Random random(seed);
  constexpr size_t kBank = 4096;
  for (size_t at = 0; at < size; at += kBank) {
    const size_t end = std::min(size, at + kBank);
    const uint32_t kind = random.Below(10);
    if (kind < 6) {
      for (size_t i = at; i < end; ++i) image[i] = static_cast<uint8_t>(random.Next() >> 56);
    } else if (kind < 8) {
      uint8_t pattern[16];
      for (uint8_t& b : pattern) b = static_cast<uint8_t>(random.Next() >> 56);
      for (size_t i = at; i < end; ++i) {
        // About one byte in 32 is redrawn, so the 16-byte pattern repeats with small breaks. Banks
        // start at multiples of 16, which keeps i in step with the pattern.
        image[i] = random.Below(32) == 0 ? static_cast<uint8_t>(random.Next() >> 56)
                                         : pattern[i % sizeof pattern];
      }
    } else {
      std::fill(image.begin() + at, image.begin() + end, kind == 8 ? 0x00 : 0xFF);
    }
  }
  return image;
}

// Overwrites count spots of 1 to 8 bytes within [from, to), continuing the caller's random
// sequence. The last start is to - 9, so even 8 bytes stay inside. A range of 8 bytes or fewer is
// left alone, which also keeps the limit passed to Below above 0.
void Scatter(Bytes& image, size_t from, size_t to, int count, Random& random) {
  for (int k = 0; k < count && to > from + 8; ++k) {
    const size_t at = from + random.Below(static_cast<uint32_t>(to - from - 8));
    const size_t n = 1 + random.Below(8);
    for (size_t i = at; i < at + n; ++i) image[i] = static_cast<uint8_t>(random.Next() >> 56);
  }
}

Bytes Text(size_t size, uint64_t seed) {
  static const char* const kWords[] = {
      "the",   "king", "sword", "of",     "castle",  "dragon", "a",      "you",   "found", "gold",
      "north", "door", "is",    "locked", "village", "hero",   "potion", "magic", "to",    "and"};
  Random random(seed);
  Bytes text;
  while (text.size() < size) {
    const std::string word = kWords[random.Below(20)];
    text.insert(text.end(), word.begin(), word.end());
    text.push_back(random.Below(12) == 0 ? '\n' : ' ');
  }
  // The last word may run past size, so the surplus is cut off.
  text.resize(size);
  return text;
}

// Doubles the image. For 2 MiB: 32 shuffled banks of 64 KiB make 2 MiB, new data adds 256 KiB, 8
// repeated banks add 512 KiB, and 0xFF fills the remaining 1.25 MiB. size must be at least 8, or
// bank becomes 0 and the division fails.
BpsPair Expansion(const std::string& name, size_t size, uint64_t seed) {
  BpsPair pair{name, RomLike(size, seed), {}};
  Random random(seed + 1);
  const Bytes& original = pair.original;
  Bytes& modified = pair.modified;
  // The banks of 64 KiB (or fewer bytes on small images) in a new order.
  const size_t bank = std::min<size_t>(65536, size / 8);
  std::vector<size_t> order(size / bank);
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A Fisher-Yates shuffle: each place from the end swaps with one at or before it, so every bank
  // is still used exactly once.
  for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[random.Below(i + 1)]);
  for (size_t b : order) {
    modified.insert(modified.end(), original.begin() + b * bank, original.begin() + (b + 1) * bank);
  }
  Scatter(modified, 0, modified.size(), static_cast<int>(size / 1024), random);
  // New data, an eighth of the size, then some banks again with changes.
  const Bytes fresh = RomLike(size / 8, seed + 2);
  modified.insert(modified.end(), fresh.begin(), fresh.end());
  for (size_t k = 0; k < order.size() / 4; ++k) {
    const size_t from = modified.size();
    const size_t b = random.Below(static_cast<uint32_t>(order.size()));
    // The copy comes from original, not from the edited bank above, and the edits that follow
    // touch only the copy because from marks its start.
    modified.insert(modified.end(), original.begin() + b * bank, original.begin() + (b + 1) * bank);
    Scatter(modified, from, modified.size(), 16, random);
  }
  modified.resize(size * 2, 0xFF);
  return pair;
}

}  // namespace

std::vector<std::string> BpsPairNames() {
  // Each name needs a branch in MakeBpsPair, which throws on others.
  return {"text1", "expand2to4", "insert4", "expand16to32", "shift64"};
}

BpsPair MakeBpsPair(const std::string& name, int shift) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (name == "text1") {
    BpsPair pair{name, Text(kMiB >> shift, 11), {}};
    pair.modified = pair.original;
    Random random(12);
    // Words and phrases rewritten over as many bytes.
    for (size_t k = 0; k < (2000u >> shift); ++k) {
      // The margin of 16 exceeds the longest rewrite of 12 bytes, so the text keeps its length and
      // nothing after a rewrite moves.
      const size_t at = random.Below(static_cast<uint32_t>(pair.modified.size() - 16));
      const size_t n = 1 + random.Below(12);
      for (size_t i = at; i < at + n; ++i) pair.modified[i] = 'a' + random.Below(26);
    }
    return pair;
  }
  // The shift applies to the whole product: with shift 4, 2 MiB becomes 128 KiB.
  if (name == "expand2to4") return Expansion(name, 2 * kMiB >> shift, 21);
  if (name == "expand16to32") return Expansion(name, 16 * kMiB >> shift, 41);
  if (name == "insert4") {
    BpsPair pair{name, RomLike(4 * kMiB >> shift, 31), {}};
    pair.modified = pair.original;
    // Not scaled by shift: the insertion is 4 KiB at every size, and being one bank it is of a
    // single kind.
    const Bytes inserted = RomLike(4096, 32);
    pair.modified.insert(pair.modified.begin() + static_cast<ptrdiff_t>(pair.original.size() / 2),
                         inserted.begin(), inserted.end());
    return pair;
  }
  if (name == "shift64") {
    const size_t size = 64 * kMiB >> shift;
    const size_t moved = kMiB >> shift;
    BpsPair pair{name, RomLike(size, 51), {}};
    const Bytes fresh = RomLike(moved, 52);
    Bytes& modified = pair.modified;
    modified.assign(pair.original.begin(), pair.original.begin() + size / 8);
    modified.insert(modified.end(), fresh.begin(), fresh.end());
    // At full size the original's 8 to 63 MiB land at 9 to 64 MiB, so the total length is
    // unchanged while most data sits 1 MiB later.
    modified.insert(modified.end(), pair.original.begin() + size / 8,
                    pair.original.end() - static_cast<ptrdiff_t>(moved));
    Random random(53);
    Scatter(modified, 0, modified.size(), static_cast<int>(4000 >> shift), random);
    return pair;
  }
  throw std::invalid_argument("no such pair: " + name);
}

BpsPair MakeSmallBpsPair(uint64_t seed) {
  Random random(seed);
  // At most 3000 bytes is less than one bank, so the whole original is of one kind. It is never
  // empty, which the copying step below relies on.
  const size_t size = 1 + random.Below(3000);
  BpsPair pair{"small", RomLike(size, seed + 1), {}};
  Bytes& modified = pair.modified;
  modified = pair.original;
  // With 0 steps both images are equal.
  const uint32_t steps = random.Below(6);
  for (uint32_t k = 0; k < steps; ++k) {
    // The end itself is a valid place, so inserts can append. The added 1 also keeps the limit
    // above 0 once cuts have emptied modified.
    const size_t at = random.Below(static_cast<uint32_t>(modified.size() + 1));
    const size_t n = 1 + random.Below(200);
    switch (random.Below(4)) {
      case 0:  // changed bytes
        for (size_t i = at; i < std::min(modified.size(), at + n); ++i) {
          modified[i] = static_cast<uint8_t>(random.Next() >> 56);
        }
        break;
      case 1: {  // new bytes inserted
        // Half of the inserts stay a run of one byte; the others are refilled with random bytes.
        Bytes fresh(n, static_cast<uint8_t>(random.Next() >> 56));
        if (random.Below(2) == 0) {
          for (uint8_t& b : fresh) b = static_cast<uint8_t>(random.Next() >> 56);
        }
        modified.insert(modified.begin() + static_cast<ptrdiff_t>(at), fresh.begin(), fresh.end());
        break;
      }
      case 2:  // bytes cut
        modified.erase(
            modified.begin() + static_cast<ptrdiff_t>(at),
            modified.begin() + static_cast<ptrdiff_t>(std::min(modified.size(), at + n)));
        break;
      default: {  // a piece of the original copied in again
        // Taken from original, so data that earlier steps changed or cut can come back.
        const size_t from = random.Below(static_cast<uint32_t>(pair.original.size()));
        const size_t count = std::min(n, pair.original.size() - from);
        modified.insert(modified.begin() + static_cast<ptrdiff_t>(at),
                        pair.original.begin() + static_cast<ptrdiff_t>(from),
                        pair.original.begin() + static_cast<ptrdiff_t>(from + count));
      }
    }
  }
  return pair;
}

}  // namespace bench
