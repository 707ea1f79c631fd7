#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image_memory.h"

// Where a path comes from. The command line gives names in the system's own
// terms; a script gives them as Shift_JIS text, lowered by normalization.
enum class PathSource { kCommandLine, kScript };

// A file open for reading from its start.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Fills buffer with up to count bytes and returns how many: 0 at the end,
  // -1 on a read error.
  virtual ptrdiff_t Read(uint8_t* buffer, size_t count) = 0;
  // The file's length in bytes, or -1 when it cannot be measured.
  virtual int64_t Length() = 0;
  // Hands the whole file over in a block of Length() bytes instead of a copy,
  // for a store that holds it so; empty when it does not.
  virtual OwnedBlock TakeBlock() { return nullptr; }
};

// The patcher's only way to files, so that a run can work on disk, in memory
// (the browser, fuzzing) or on any other store.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr when the file cannot be opened.
  virtual std::unique_ptr<InputFile> Open(const char* path, PathSource source) = 0;
  // Replaces the file at path (a command-line name) by the given bytes, all
  // or nothing: false, with the old file left as it was, when it fails.
  virtual bool Replace(const char* path, const uint8_t* bytes, size_t count) = 0;
};
