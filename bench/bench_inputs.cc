/*
 * Builds images, IPS patches, scripts and image pairs in memory from sizes and seeds. The
 * generators draw from a Random started at the seed, so the number and order of draws decide the
 * bytes, and an added draw changes what follows it. MakeHashScript draws nothing: it describes a
 * given image through ReferenceHash.
 */
#include "bench_inputs.h"

#include <cstdio>

namespace bench {

namespace {

// Appends the low 24 bits, high byte first: 0x123456 becomes 12 34 56. Higher bits are lost, so
// offsets must stay below 16 MiB.
void Put24(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

Bytes MakeImage(size_t size, uint64_t seed) {
  Bytes image(size);
  Random random(seed);
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = random.Next();
    // The second bound cuts the last word short: for 13 bytes, the second word gives only 5.
    for (size_t k = 0; k < 8 && i + k < size; ++k)
      image[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return image;
}

uint32_t ReferenceHash(const Bytes& image) {
  uint32_t h = 0;
  // The first 16 bytes do not count, so an image of 16 bytes or fewer hashes to 0. Wrapping at 32
  // bits leaves the low 24 bits, the only ones kept, correct.
  for (size_t i = 16; i < image.size(); ++i) h = h * 137u + image[i];
  return h & 0xFFFFFFu;
}

Bytes MakeScatteredPatch(size_t imageSize, int records, uint64_t seed) {
  Random random(seed);
  Bytes patch = {'P', 'A', 'T', 'C', 'H'};
  for (int i = 0; i < records; ++i) {
    const bool repeat = random.Below(8) == 0;
    const uint32_t size = repeat ? 1 + random.Below(512) : 1 + random.Below(128);
    // imageSize must exceed 512, the longest repeat, or the limit wraps or becomes 0.
    Put24(patch, random.Below(static_cast<uint32_t>(imageSize - size)));
    if (repeat) {
      // A size of 0 marks a repeat record; its run length and a single value byte follow.
      Put16(patch, 0);
      Put16(patch, size);
      patch.push_back(static_cast<uint8_t>(random.Next()));
    } else {
      Put16(patch, size);
      for (uint32_t k = 0; k < size; ++k) patch.push_back(static_cast<uint8_t>(random.Next()));
    }
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

Bytes MakeGrowingPatch(size_t imageSize, int records, uint64_t seed) {
  Random random(seed);
  Bytes patch = {'P', 'A', 'T', 'C', 'H'};
  constexpr uint32_t kGap = 256, kCovered = 768;
  for (int i = 0; i < records; ++i) {
    // Starts lie 1024 bytes apart: from 12 MiB, the 4,096th is at 0xFFFD00, which still fits 24
    // bits, and its record ends at 16 MiB exactly.
    Put24(patch,
          static_cast<uint32_t>(imageSize) + static_cast<uint32_t>(i) * (kGap + kCovered) + kGap);
    if (i % 2 == 0) {
      Put16(patch, kCovered);
      for (uint32_t k = 0; k < kCovered; ++k) patch.push_back(static_cast<uint8_t>(random.Next()));
    } else {
      Put16(patch, 0);
      Put16(patch, kCovered);
      patch.push_back(static_cast<uint8_t>(random.Next()));
    }
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

std::string MakeWriteScript(size_t dataSize, uint64_t seed, HexStyle style) {
  const char* digits = style.lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  const char* lineEnd = style.crLf ? "\r\n" : "\n";
  // digitsPerLine must be at least 2, since this value is a divisor and the loop's step.
  const size_t bytesPerLine = style.digitsPerLine / 2;
  Random random(seed);
  char header[64];
  std::snprintf(header, sizeof header, "\\write_i 100000 %zX%s", dataSize, lineEnd);
  std::string script = header;
  // Two digits a byte, and 4 characters a line for the two backslashes and a CR LF.
  script.reserve(dataSize * 2 + dataSize / bytesPerLine * 4 + 64);
  for (size_t done = 0; done < dataSize; done += bytesPerLine) {
    script += "\\\\";
    for (size_t k = 0; k < bytesPerLine && done + k < dataSize; ++k) {
      const auto byte = static_cast<uint8_t>(random.Next());
      script += digits[byte >> 4];
      script += digits[byte & 15];
    }
    script += lineEnd;
  }
  script += "\\eod";
  script += lineEnd;
  return script;
}

std::string MakeHashScript(const Bytes& image) {
  char script[128];
  const uint32_t hash = ReferenceHash(image);
  // Both lines carry the same hash, as the script writes nothing between them.
  std::snprintf(script, sizeof script, "\\hash_pre %06X\n\\hash_res %06X\n", hash, hash);
  return script;
}

void MakeScatteredPair(size_t size, int changes, uint64_t seed, Bytes& original, Bytes& modified) {
  Random random(seed);
  auto below = [&](size_t bound) { return static_cast<size_t>(random.Next() % bound); };
  auto randomByte = [&] { return static_cast<uint8_t>(random.Next() >> 56); };
  original.resize(size);
  for (uint8_t& b : original) b = randomByte();
  modified = original;
  size_t last = 0;  // end of the change before
  for (int i = 0; i < changes; ++i) {
    const size_t kind = below(5);
    const size_t count = kind < 2 ? 1 : kind < 4 ? 2 + below(99) : 8 + below(505);
    // Half of them follow the one before within 16 bytes.
    const size_t near = last + 1 + below(16);
    // A near start whose change would pass the end falls back to one drawn anywhere, which needs
    // size above 512.
    const size_t at = below(2) == 0 && near + count <= size ? near : below(size - count);
    last = at + count;
    const uint8_t value = randomByte();
    for (size_t k = at; k < at + count; ++k) {
      const uint8_t b = randomByte();
      // Compared with original, not modified, so a byte changed twice by random spans still
      // differs. A run keeps its value even where original already holds it.
      modified[k] = kind == 4 ? value : b != original[k] ? b : static_cast<uint8_t>(~b);
    }
  }
}

void MakeSpanPair(size_t size, size_t first, size_t count, uint64_t seed, Bytes& original,
                  Bytes& modified) {
  original = MakeImage(size, seed);
  modified = original;
  Random random(seed + 1);
  for (size_t k = first; k < first + count; ++k) {
    const auto b = static_cast<uint8_t>(random.Next() >> 56);
    modified[k] = b != original[k] ? b : static_cast<uint8_t>(~b);
  }
}

}  // namespace bench
