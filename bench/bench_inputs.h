#pragma once

// Generated inputs shared by the benchmarks: pseudo-random images, IPS
// patches and scripts, the same bytes on every run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr size_t kMiB = 1 << 20;

using Bytes = std::vector<uint8_t>;

// xorshift64*: fixed seed, so the inputs never change between runs.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  uint32_t Below(uint32_t limit) { return static_cast<uint32_t>(Next() % limit); }

 private:
  uint64_t state_;
};

Bytes MakeImage(size_t size, uint64_t seed);

// The plain definition of the check value, independent of the patcher's code.
uint32_t ReferenceHash(const Bytes& image);

// Records all over the image, one in eight of them repeat records; data
// records carry 1 to 128 bytes.
Bytes MakeScatteredPatch(size_t imageSize, int records, uint64_t seed);

// Each record starts 256 bytes past the current end and covers 768 bytes,
// so every one of them grows the image; data and repeat records alternate.
Bytes MakeGrowingPatch(size_t imageSize, int records, uint64_t seed);

// How a generated hex data script is written.
struct HexStyle {
  size_t digitsPerLine = 128;
  bool lowerCase = false;
  bool crLf = false;  // lines end in CR LF rather than LF
};

// A \write_i block of dataSize bytes at offset 0x100000 (by default 128
// upper-case digits to a line, LF line ends).
std::string MakeWriteScript(size_t dataSize, uint64_t seed, HexStyle style = {});

// \hash_pre and \hash_res lines that match the image.
std::string MakeHashScript(const Bytes& image);

// A pseudo-random ORIGINAL of the given size and a MODIFIED with changes
// scattered over all of it: two in five are single bytes, two in five spans
// of 2 to 100 random bytes, one in five runs of 8 to 512 equal bytes. The
// random bytes always differ from ORIGINAL's. Half of the changes start 1
// to 16 bytes after the one before, the others anywhere.
void MakeScatteredPair(size_t size, int changes, uint64_t seed, Bytes& original, Bytes& modified);

// A pseudo-random ORIGINAL of the given size and a MODIFIED that differs from
// it in every byte of [first, first + count) and nowhere else.
void MakeSpanPair(size_t size, size_t first, size_t count, uint64_t seed, Bytes& original,
                  Bytes& modified);

}  // namespace bench
