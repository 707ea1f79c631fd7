#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kresp {

// Writes a BPS patch that turns source into target, with metadata as its
// metadata text and both files' CRC-32s in its trailer. Matches are found
// through hashed indexes of the source and of the target already written
// (its literal and target-copied bytes): every fourth position of the
// source, four newest positions to a key; every position of the target,
// sixteen newest to a key; each extended both ways. So memory stays
// near the two images (each index takes at most as many bytes as its
// image) and time near linear. A match of at least kBpsSureMatch bytes is
// found unless its key's bucket has lost it to newer positions;
// shorter ones where they continue the last copy's move, a run, or the
// source's own place. Of the matches at a place the one that saves most
// bytes is taken, unless the next place offers a better one. The same
// inputs give the same bytes every time.
std::vector<uint8_t> EncodeBps(std::span<const uint8_t> source, std::span<const uint8_t> target,
                               std::string_view metadata = {});

// The length from which a match is sure to be found.
inline constexpr size_t kBpsSureMatch = 8 + 4 - 1;

}  // namespace kresp
