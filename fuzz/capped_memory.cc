// The patcher's heap blocks with a size limit in front; the fuzz build
// renames the patcher's own functions to Uncapped*.
#include "capped_memory.h"

#include "image_memory.h"

namespace kresp {

uint8_t* UncappedAllocateBlock(size_t size);
uint8_t* UncappedResizeBlock(uint8_t* block, size_t size);
void UncappedFreeBlock(uint8_t* block);

namespace {

size_t gLimit = kBlockLimit;

}  // namespace

void SetBlockLimit(size_t limit) { gLimit = limit; }

uint8_t* AllocateBlock(size_t size) {
  return size > gLimit ? nullptr : UncappedAllocateBlock(size);
}

uint8_t* ResizeBlock(uint8_t* block, size_t size) {
  return size > gLimit ? nullptr : UncappedResizeBlock(block, size);
}

void FreeBlock(uint8_t* block) { UncappedFreeBlock(block); }

}  // namespace kresp
