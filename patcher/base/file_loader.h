#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "console.h"
#include "file_system.h"
#include "image_memory.h"

namespace kresp {

// A whole file in a block of exactly its length, which is a positive signed
// 32-bit count.
struct LoadedFile {
  OwnedBlock bytes;
  int32_t length = 0;
  // Why it could not be opened or read, as far as the store tells.
  FileFailure failure;
};

enum class ReadResult { kOk, kCannotOpen, kCannotRead, kNoMemory };

// Reads a whole file. kCannotRead covers a file that cannot be measured, is
// empty or too large or is read short; kNoMemory one that fits no block.
ReadResult ReadWholeFile(FileSystem& files, const char* path, PathSource source,
                         LoadedFile& loaded);

// A whole file that is only read: its bytes where the store holds them in
// memory (the file then stays open), otherwise a copy read as above.
struct ViewedFile {
  std::unique_ptr<InputFile> held;
  LoadedFile copy;
  std::span<const uint8_t> bytes;
};

// As ReadWholeFile, with the same results.
ReadResult ViewWholeFile(FileSystem& files, const char* path, PathSource source,
                         ViewedFile& viewed);

// Reads a whole file named by a script. A failure prints the path as its
// context line ("i" before it when the file could not be read) and raises
// its text, with the path and the reason.
LoadedFile LoadWholeFile(Console& console, FileSystem& files, const char* path);

}  // namespace kresp
