#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kresp {

// Heap blocks for the target image, the data buffer and loaded files.
// Resizing keeps the old block intact when it fails (nullptr), like realloc.
uint8_t* AllocateBlock(size_t size);
uint8_t* ResizeBlock(uint8_t* block, size_t size);
void FreeBlock(uint8_t* block);

struct FreeBlockDeleter {
  void operator()(uint8_t* block) const { FreeBlock(block); }
};
using OwnedBlock = std::unique_ptr<uint8_t, FreeBlockDeleter>;

// Resizes an owned block with ResizeBlock; false, with the block as it was,
// when there is too little memory.
inline bool ResizeOwnedBlock(OwnedBlock& block, size_t size) {
  uint8_t* resized = ResizeBlock(block.get(), size);
  if (resized == nullptr) return false;
  static_cast<void>(block.release());  // ResizeBlock has freed or kept it
  block.reset(resized);
  return true;
}

// The file being patched, with its signed 32-bit length (at least 1 once
// loaded). Its block may move when it grows.
struct TargetImage {
  OwnedBlock bytes;
  int32_t length = 0;
};

}  // namespace kresp
