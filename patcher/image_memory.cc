#include "image_memory.h"

#include <cstdlib>

#include "image_memory_pages.h"

// AddressSanitizer sees heap blocks only; the slack at the end of a page run
// is fenced off by hand so that overruns into it are still caught.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Blocks from this size on are page runs. Filling fresh memory 4 KiB page by
// page costs more than reading a large target does, and page runs can use
// far larger pages; below this size, rounding up to a granule would cost
// more memory than it saves time.
constexpr size_t kPageRunFrom = 256 << 10;

// A run has few large blocks alive at once (the image, the data buffer, one
// loaded file); when this table is full, blocks come from the C heap.
struct PageRun {
  uint8_t* bytes = nullptr;
  size_t length = 0;  // of the mapping
  size_t size = 0;    // asked for
};
PageRun pageRuns[16];

PageRun* FindPageRun(const uint8_t* bytes) {
  for (PageRun& run : pageRuns) {
    if (run.bytes == bytes) return &run;
  }
  return nullptr;
}

// 0 when the size cannot be rounded up.
size_t RoundUp(size_t size, size_t granule) {
  if (size > SIZE_MAX - granule) return 0;
  return (size + granule - 1) / granule * granule;
}

void Fence(const PageRun& run) {
  ASAN_UNPOISON_MEMORY_REGION(run.bytes, run.size);
  ASAN_POISON_MEMORY_REGION(run.bytes + run.size, run.length - run.size);
}

void Unfence(const PageRun& run) { ASAN_UNPOISON_MEMORY_REGION(run.bytes, run.length); }

uint8_t* AllocatePageRun(size_t size) {
  const size_t granule = PageRunGranule();
  if (granule == 0 || size < kPageRunFrom) return nullptr;
  PageRun* run = FindPageRun(nullptr);
  const size_t length = RoundUp(size, granule);
  if (run == nullptr || length == 0) return nullptr;
  uint8_t* bytes = MapPageRun(length);
  if (bytes == nullptr) return nullptr;
  *run = {bytes, length, size};
  Fence(*run);
  return bytes;
}

}  // namespace

uint8_t* AllocateBlock(size_t size) {
  if (uint8_t* block = AllocatePageRun(size)) return block;
  return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

uint8_t* ResizeBlock(uint8_t* block, size_t size) {
  if (block == nullptr) return AllocateBlock(size);
  PageRun* run = FindPageRun(block);
  if (run == nullptr) return static_cast<uint8_t*>(std::realloc(block, size == 0 ? 1 : size));
  if (size > run->length) {
    const size_t length = RoundUp(size, PageRunGranule());
    if (length == 0) return nullptr;
    Unfence(*run);
    uint8_t* grown = GrowPageRun(run->bytes, run->length, length);
    if (grown == nullptr) {
      Fence(*run);
      return nullptr;
    }
    run->bytes = grown;
    run->length = length;
  }
  run->size = size;
  Fence(*run);
  return run->bytes;
}

void FreeBlock(uint8_t* block) {
  if (block == nullptr) return;
  if (PageRun* run = FindPageRun(block)) {
    Unfence(*run);
    UnmapPageRun(run->bytes, run->length);
    *run = PageRun{};
    return;
  }
  std::free(block);
}
