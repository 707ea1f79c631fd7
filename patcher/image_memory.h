#pragma once

#include <cstddef>
#include <cstdint>

// Heap blocks for the target image and the data buffer. Resizing keeps the
// old block intact when it fails (nullptr), like realloc.
uint8_t* AllocateBlock(size_t size);
uint8_t* ResizeBlock(uint8_t* block, size_t size);
void FreeBlock(uint8_t* block);
