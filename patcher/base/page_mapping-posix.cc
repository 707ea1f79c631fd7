#include "page_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kresp {

namespace {

// A transparent huge page: one page fault then fills 2 MiB instead of 4 KiB.
constexpr size_t kHugePage = 2 << 20;

// Fresh memory that starts at a huge-page boundary, so that each of its
// whole huge pages can be one; nullptr when the address space has no room
// for the slack this needs.
uint8_t* MapAligned(size_t length) {
  void* reserved =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(reserved);
  const size_t past = reinterpret_cast<uintptr_t>(start) % kHugePage;
  const size_t head = past == 0 ? 0 : kHugePage - past;
  if (head > 0) munmap(start, head);
  munmap(start + head + length, kHugePage - head);
  return start + head;
}

// Only a hint: without huge pages the memory works all the same.
void AskForHugePages(void* bytes, size_t length) { madvise(bytes, length, MADV_HUGEPAGE); }

}  // namespace

void AskForLargePages(void* bytes, size_t length) {
  // madvise takes whole pages; the block's partial ones at either end stay as they are.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + length) / page * page;
  if (start < end) AskForHugePages(reinterpret_cast<void*>(start), end - start);
}

size_t MappingGranule() { return kHugePage; }

uint8_t* MapPages(size_t length) {
  void* bytes = MapAligned(length);
  if (bytes == nullptr) {
    bytes = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) return nullptr;
  }
  AskForHugePages(bytes, length);
  return static_cast<uint8_t*>(bytes);
}

uint8_t* GrowMapping(uint8_t* mapping, size_t length, size_t newLength) {
  // In place when the addresses after the mapping are free; otherwise the pages
  // move to a new aligned place, which copies no byte.
  void* grown = mremap(mapping, length, newLength, 0);
  if (grown == MAP_FAILED) {
    if (uint8_t* target = MapAligned(newLength)) {
      grown = mremap(mapping, length, newLength, MREMAP_MAYMOVE | MREMAP_FIXED, target);
      if (grown == MAP_FAILED) munmap(target, newLength);
    }
  }
  if (grown == MAP_FAILED) grown = mremap(mapping, length, newLength, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) return nullptr;
  AskForHugePages(grown, newLength);
  return static_cast<uint8_t*>(grown);
}

void UnmapPages(uint8_t* mapping, size_t length) { munmap(mapping, length); }

}  // namespace kresp
