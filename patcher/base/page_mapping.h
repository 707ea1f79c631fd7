#pragma once

#include <cstddef>
#include <cstdint>

namespace kresp {

// Memory straight from the system for large blocks, in mappings whose length
// is a multiple of MappingGranule(). Each platform has its own source.

// The granule of mappings, or 0 when the platform offers none, in which case
// every block comes from the C heap.
size_t MappingGranule();

// A new mapping of length zero-filled bytes, or nullptr.
uint8_t* MapPages(size_t length);

// Makes a mapping longer, keeping its bytes; the new part is zero-filled. The
// mapping may move. Returns nullptr, with the old mapping left as it was, on
// failure.
uint8_t* GrowMapping(uint8_t* mapping, size_t length, size_t newLength);

void UnmapPages(uint8_t* mapping, size_t length);

// Asks for large pages under a heap block that is about to be filled, where
// the platform has them: one page fault then fills 2 MiB instead of 4 KiB.
// Only a hint.
void AskForLargePages(void* bytes, size_t length);

}  // namespace kresp
