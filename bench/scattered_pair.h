#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A pseudo-random ORIGINAL of the given size and a MODIFIED with changes
// scattered over all of it: two in five are single bytes, two in five spans
// of 2 to 100 random bytes, one in five runs of 8 to 512 equal bytes. The
// random bytes always differ from ORIGINAL's. Half of the changes start 1
// to 16 bytes after the one before, the others anywhere. A fixed seed gives
// the same pair on every run.
void MakeScatteredPair(size_t size, int changes, uint64_t seed, std::vector<uint8_t>& original,
                       std::vector<uint8_t>& modified);
