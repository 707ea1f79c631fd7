#pragma once

#include <cstddef>
#include <cstdint>

// Memory straight from the system for large blocks, in runs whose length is
// a multiple of PageRunGranule(). Each platform has its own source.

// The granule of page runs, or 0 when the platform offers none, in which
// case every block comes from the C heap.
size_t PageRunGranule();

// A new run of length zero-filled bytes, or nullptr.
uint8_t* MapPageRun(size_t length);

// Makes a run longer, keeping its bytes; the new part is zero-filled. The
// run may move. Returns nullptr, with the old run left as it was, on failure.
uint8_t* GrowPageRun(uint8_t* run, size_t length, size_t newLength);

void UnmapPageRun(uint8_t* run, size_t length);
