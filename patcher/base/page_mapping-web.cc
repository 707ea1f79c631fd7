#include "page_mapping.h"

namespace kresp {

// WebAssembly has one linear memory and no mapping calls, so every block
// comes from the C heap here.
size_t MappingGranule() { return 0; }

uint8_t* MapPages(size_t) { return nullptr; }

uint8_t* GrowMapping(uint8_t*, size_t, size_t) { return nullptr; }

void UnmapPages(uint8_t*, size_t) {}

void AskForLargePages(void*, size_t) {}

}  // namespace kresp
