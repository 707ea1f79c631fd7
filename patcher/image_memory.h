#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Heap blocks for the target image, the data buffer and loaded files.
// Resizing keeps the old block intact when it fails (nullptr), like realloc.
uint8_t* AllocateBlock(size_t size);
uint8_t* ResizeBlock(uint8_t* block, size_t size);
void FreeBlock(uint8_t* block);

struct FreeBlockDeleter {
  void operator()(uint8_t* block) const { FreeBlock(block); }
};
using OwnedBlock = std::unique_ptr<uint8_t, FreeBlockDeleter>;
