/*
 * Checks that blocks from AllocateBlock keep their bytes while ResizeBlock grows, shrinks or moves
 * them, until FreeBlock takes them back. The tests write a pattern with Fill, resize, then ask
 * FirstChanged for the first byte that differs; a result equal to the count means nothing was
 * lost. ResizeBlock may return another address, so its result replaces the old pointer, except
 * where growth is meant to fail and the old block must stay usable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "image_memory.h"

namespace kresp {

namespace {

void Fill(uint8_t* block, size_t count, uint8_t seed) {
  // The cast wraps the value to a byte: with seed 7, offset 8 gets 255 and offset 9 gets 286 - 256
  // = 30. Neighbouring bytes always differ, so shifted contents show up too.
  for (size_t i = 0; i < count; ++i) block[i] = static_cast<uint8_t>(i * 31 + seed);
}

// Returns the first offset below count whose byte Fill did not put there,
// or count.
size_t FirstChanged(const uint8_t* block, size_t count, uint8_t seed) {
  for (size_t i = 0; i < count; ++i) {
    if (block[i] != static_cast<uint8_t>(i * 31 + seed)) return i;
  }
  return count;
}

TEST(ImageMemoryTest, ResizeKeepsTheContentsFromSmallToLarge) {
  const size_t sizes[] = {1,       100,      4096,    300 << 10, 1 << 20, (1 << 20) + 1,
                          5 << 20, 17 << 20, 40 << 20};
  for (uint8_t* start : {AllocateBlock(1), AllocateBlock(300 << 10)}) {
    ASSERT_NE(start, nullptr);
    uint8_t* block = start;
    // Only one byte counts as filled, whichever block it is, so the 300 KiB block is first cut
    // down to 1 byte and then grown.
    size_t filled = 1;
    Fill(block, filled, 7);
    for (size_t size : sizes) {
      if (size < filled) continue;
      block = ResizeBlock(block, size);
      ASSERT_NE(block, nullptr) << size;
      ASSERT_EQ(FirstChanged(block, filled, 7), filled) << size;
      Fill(block, size, 7);
      filled = size;
    }
    FreeBlock(block);
  }
}

TEST(ImageMemoryTest, ResizeKeepsTheContentsWhenTheBlockMustMove) {
  // The second block lies where the first would grow in place, or the
  // other way round; growing both forces at least one to move.
  uint8_t* first = AllocateBlock(2 << 20);
  uint8_t* second = AllocateBlock(2 << 20);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Fill(first, 2 << 20, 1);
  Fill(second, 2 << 20, 2);
  first = ResizeBlock(first, 9 << 20);
  second = ResizeBlock(second, 9 << 20);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(FirstChanged(first, 2 << 20, 1), size_t{2} << 20);
  EXPECT_EQ(FirstChanged(second, 2 << 20, 2), size_t{2} << 20);
  // Writing the last byte shows that the grown block is usable to its very end.
  first[(9 << 20) - 1] = 1;
  second[(9 << 20) - 1] = 2;
  FreeBlock(first);
  FreeBlock(second);
}

TEST(ImageMemoryTest, ShrinkingKeepsTheFirstBytes) {
  for (size_t size : {size_t{1000}, size_t{3} << 20}) {
    uint8_t* block = AllocateBlock(size);
    ASSERT_NE(block, nullptr);
    Fill(block, size, 3);
    block = ResizeBlock(block, size / 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(FirstChanged(block, size / 2, 3), size / 2);
    FreeBlock(block);
  }
}

TEST(ImageMemoryTest, FailedGrowthLeavesTheBlockAsItWas) {
  const size_t size = 1 << 20;
  uint8_t* block = AllocateBlock(size);
  ASSERT_NE(block, nullptr);
  Fill(block, size, 5);
  // The result is not stored in block: the null would overwrite the only pointer to memory that is
  // still owned and is checked, grown and freed below.
  EXPECT_EQ(ResizeBlock(block, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(FirstChanged(block, size, 5), size);
  block = ResizeBlock(block, 2 * size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(FirstChanged(block, size, 5), size);
  FreeBlock(block);
}

TEST(ImageMemoryTest, ManyLargeBlocksAtOnce) {
  std::vector<uint8_t*> blocks;
  for (uint8_t seed = 0; seed < 40; ++seed) {
    uint8_t* block = AllocateBlock(512 << 10);
    ASSERT_NE(block, nullptr);
    Fill(block, 512 << 10, seed);
    blocks.push_back(block);
  }
  for (uint8_t seed = 0; seed < 40; ++seed) {
    // A reference, so that a moved block's new address lands back in the vector for the later
    // checks and the final frees.
    uint8_t*& block = blocks[seed];
    block = ResizeBlock(block, 3 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(FirstChanged(block, 512 << 10, seed), size_t{512} << 10);
  }
  for (uint8_t* block : blocks) FreeBlock(block);
}

// Two threads taking, growing and giving back large blocks at once must
// never be handed one slot of the table of mappings: a block would then be
// lost or given back twice, or freed as a heap block.
TEST(ImageMemoryTest, TwoThreadsTakeAndGiveBackLargeBlocks) {
  // Each thread counts into its own variable, read only after both joins, so the counters need no
  // lock.
  auto work = [](uint8_t seed, size_t& wrong) {
    for (int round = 0; round < 150; ++round) {
      uint8_t* block = AllocateBlock(300 << 10);
      if (block == nullptr) {
        ++wrong;
        continue;
      }
      Fill(block, 300 << 10, seed);
      block = ResizeBlock(block, 1 << 20);
      // The null test comes first, since FirstChanged would read through the pointer.
      if (block == nullptr || FirstChanged(block, 300 << 10, seed) != size_t{300} << 10) ++wrong;
      FreeBlock(block);
    }
  };
  size_t wrongFirst = 0, wrongSecond = 0;
  std::thread first(work, uint8_t{1}, std::ref(wrongFirst));
  std::thread second(work, uint8_t{2}, std::ref(wrongSecond));
  first.join();
  second.join();
  EXPECT_EQ(wrongFirst, 0u);
  EXPECT_EQ(wrongSecond, 0u);
}

TEST(ImageMemoryTest, NullGrowsLikeAllocate) {
  uint8_t* block = ResizeBlock(nullptr, 1 << 20);
  ASSERT_NE(block, nullptr);
  block[(1 << 20) - 1] = 9;
  FreeBlock(block);
  FreeBlock(nullptr);
}

}  // namespace

}  // namespace kresp
