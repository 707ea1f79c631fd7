#pragma once

#include <cstdio>

#include "file_system.h"

// Files on disk through the platform. Replace never leaves a file half
// written: the bytes go to a new file beside it, which takes its place only
// once all of them are on disk. A symbolic link at the path is followed, and
// the file it points to is replaced. An existing file that is no regular file
// (a device or a pipe), or that stands in a directory where no new file can
// be made, is written into instead; one the user may not write is refused.
// On POSIX a name from a script that no file has is looked up as Windows
// would find it (name_lookup.h), UTF-8 spellings included in a UTF-8 locale.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  bool Replace(const char* path, const uint8_t* bytes, size_t count) override;
};

// What each platform's source gives DiskFileSystem: the file a name opens
// for reading in binary mode (nullptr when it cannot be opened), and the
// replacement described above.
std::FILE* OpenDiskFile(const char* path, PathSource source);
bool ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count);
