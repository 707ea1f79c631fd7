#include "image_memory.h"

#include <cstdlib>
#include <mutex>

#include "page_mapping.h"

// AddressSanitizer sees heap blocks only; the slack at the end of a mapping
// is fenced off by hand so that overruns into it are still caught.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace kresp {

namespace {

// Blocks from this size on are mappings. Filling fresh memory 4 KiB page by
// page costs more than reading a large target does, and mappings can use far
// larger pages; below this size, rounding up to a granule would cost
// more memory than it saves time.
constexpr size_t kMappingFrom = 256 << 10;

// A patcher run has few large blocks alive at once (the image, the data buffer, one
// loaded file); when this table is full, blocks come from the C heap. Any
// thread may take or give back a block, so the table is only read or
// changed under its lock.
struct Mapping {
  uint8_t* bytes = nullptr;
  size_t length = 0;  // of the mapping
  size_t size = 0;    // asked for
};
Mapping mappings[16];
std::mutex mappingsLock;

Mapping* FindMapping(const uint8_t* bytes) {
  for (Mapping& mapping : mappings) {
    if (mapping.bytes == bytes) return &mapping;
  }
  return nullptr;
}

// 0 when the size cannot be rounded up.
size_t RoundUp(size_t size, size_t granule) {
  if (size > SIZE_MAX - granule) return 0;
  return (size + granule - 1) / granule * granule;
}

void Fence(const Mapping& mapping) {
  ASAN_UNPOISON_MEMORY_REGION(mapping.bytes, mapping.size);
  ASAN_POISON_MEMORY_REGION(mapping.bytes + mapping.size, mapping.length - mapping.size);
}

void Unfence(const Mapping& mapping) { ASAN_UNPOISON_MEMORY_REGION(mapping.bytes, mapping.length); }

uint8_t* AllocateMapping(size_t size) {
  const size_t granule = MappingGranule();
  if (granule == 0 || size < kMappingFrom) return nullptr;
  const std::lock_guard lock(mappingsLock);
  Mapping* mapping = FindMapping(nullptr);
  const size_t length = RoundUp(size, granule);
  if (mapping == nullptr || length == 0) return nullptr;
  uint8_t* bytes = MapPages(length);
  if (bytes == nullptr) return nullptr;
  *mapping = {bytes, length, size};
  Fence(*mapping);
  return bytes;
}

}  // namespace

uint8_t* AllocateBlock(size_t size) {
  if (uint8_t* block = AllocateMapping(size)) return block;
  return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

uint8_t* ResizeBlock(uint8_t* block, size_t size) {
  if (block == nullptr) return AllocateBlock(size);
  std::unique_lock lock(mappingsLock);
  Mapping* mapping = FindMapping(block);
  if (mapping == nullptr) {
    lock.unlock();
    return static_cast<uint8_t*>(std::realloc(block, size == 0 ? 1 : size));
  }
  if (size > mapping->length) {
    const size_t length = RoundUp(size, MappingGranule());
    if (length == 0) return nullptr;
    Unfence(*mapping);
    uint8_t* grown = GrowMapping(mapping->bytes, mapping->length, length);
    if (grown == nullptr) {
      Fence(*mapping);
      return nullptr;
    }
    mapping->bytes = grown;
    mapping->length = length;
  }
  mapping->size = size;
  Fence(*mapping);
  return mapping->bytes;
}

void FreeBlock(uint8_t* block) {
  if (block == nullptr) return;
  std::unique_lock lock(mappingsLock);
  if (Mapping* mapping = FindMapping(block)) {
    Unfence(*mapping);
    UnmapPages(mapping->bytes, mapping->length);
    *mapping = Mapping{};
    return;
  }
  lock.unlock();
  std::free(block);
}

}  // namespace kresp
