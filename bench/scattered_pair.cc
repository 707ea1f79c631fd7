/*
 * Builds a reproducible pair of buffers: one generator state, started from the seed, feeds each
 * draw in turn, so adding, dropping or reordering a draw changes the pair.
 */
#include "scattered_pair.h"

namespace {

// A zero state maps to itself, so the seed must be nonzero.
uint64_t NextRandom(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

size_t Below(uint64_t& state, size_t bound) {
  return static_cast<size_t>(NextRandom(state) % bound);
}

uint8_t RandomByte(uint64_t& state) { return static_cast<uint8_t>(NextRandom(state) >> 56); }

}  // namespace

void MakeScatteredPair(size_t size, int changes, uint64_t seed, std::vector<uint8_t>& original,
                       std::vector<uint8_t>& modified) {
  uint64_t state = seed;
  original.resize(size);
  for (uint8_t& b : original) b = RandomByte(state);
  modified = original;
  size_t last = 0;  // end of the change before
  for (int i = 0; i < changes; ++i) {
    const size_t kind = Below(state, 5);
    const size_t count = kind < 2 ? 1 : kind < 4 ? 2 + Below(state, 99) : 8 + Below(state, 505);
    // Half of them follow the one before within 16 bytes.
    const size_t near = last + 1 + Below(state, 16);
    // Requires size above 512, the largest count, since size - count is the modulus.
    const size_t at =
        Below(state, 2) == 0 && near + count <= size ? near : Below(state, size - count);
    last = at + count;
    const uint8_t value = RandomByte(state);
    for (size_t k = at; k < at + count; ++k) {
      const uint8_t b = RandomByte(state);
      // If b equals the original byte, its complement must differ; kind 4 writes value even where
      // ORIGINAL already holds it.
      modified[k] = kind == 4 ? value : b != original[k] ? b : static_cast<uint8_t>(~b);
    }
  }
}
