#include "image_memory_pages.h"

// WebAssembly has one linear memory and no mapping calls, so every block
// comes from the C heap here.
size_t PageRunGranule() { return 0; }

uint8_t* MapPageRun(size_t) { return nullptr; }

uint8_t* GrowPageRun(uint8_t*, size_t, size_t) { return nullptr; }

void UnmapPageRun(uint8_t*, size_t) {}
