#include "image_memory.h"

#include <cstdlib>

uint8_t* AllocateBlock(size_t size) {
  return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

uint8_t* ResizeBlock(uint8_t* block, size_t size) {
  return static_cast<uint8_t*>(std::realloc(block, size == 0 ? 1 : size));
}

void FreeBlock(uint8_t* block) { std::free(block); }
