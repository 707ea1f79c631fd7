/*
 * Keeps whole files as byte vectors under their paths, so that code written for a file system can
 * run without a disk. Open gives a reader on the stored bytes, or null for an unknown path;
 * Replace creates or overwrites an entry.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace {

class MemoryInputFile : public InputFile {
 public:
  explicit MemoryInputFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    // With 10 bytes stored and 8 already read, a request for 4 gives 2 and the next one 0.
    const size_t n = std::min(count, bytes_.size() - at_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<ptrdiff_t>(n);
  }

  int64_t Length() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  // Refers to the stored vector without copying it: the entry must outlive the reader and must not
  // shrink while it is read, or the subtraction in Read would wrap.
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<InputFile> MemoryFileSystem::Open(const char* path, PathSource) {
  const auto found = files.find(std::string_view(path));
  if (found == files.end()) return nullptr;
  return std::make_unique<MemoryInputFile>(found->second);
}

bool MemoryFileSystem::Replace(const char* path, const uint8_t* bytes, size_t count) {
  files[path].assign(bytes, bytes + count);
  return true;
}
