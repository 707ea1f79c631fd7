#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kresp {

// Writes a BPS patch that turns source into target, with metadata as its
// metadata text and both files' CRC-32s in its trailer. Matches are found
// through hashed indexes of the source and of the target already written,
// sampled every few bytes and extended both ways, so memory stays near the
// two images (each index holds a quarter of its image's bytes) and time
// near linear. Every match of at least kBpsSureMatch bytes that lies
// outside a longer chosen one is found; shorter ones are found where they
// continue the last copy's move or the source's own place. The same inputs
// give the same bytes every time.
std::vector<uint8_t> EncodeBps(std::span<const uint8_t> source, std::span<const uint8_t> target,
                               std::string_view metadata = {});

// The length from which a match is sure to be found.
inline constexpr size_t kBpsSureMatch = 8 + 8 - 1;

}  // namespace kresp
