#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A one-pass IPS encoder to compare EncodeIps with, under the same contract
// (no reach argument: it covers the first min(modified.size(), 16 MiB)
// bytes): changes less than 5 bytes apart share a record, and within a record
// every stretch of more than 8 equal bytes gets a repeat record of its own.
std::vector<uint8_t> GreedyEncodeIps(std::span<const uint8_t> original,
                                     std::span<const uint8_t> modified);
