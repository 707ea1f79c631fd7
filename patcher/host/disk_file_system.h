#pragma once

#include <cstdio>

#include "file_system.h"

namespace kresp {

// Files on disk through the platform. Replace never leaves a file half
// written: the bytes go to a new file beside it, with the old file's
// permission bits, which takes its place only once all of them are flushed
// to disk. The new file is removed when the write fails or a signal (SIGINT,
// SIGTERM, SIGHUP; Ctrl+C on Windows) ends the process meanwhile. A symbolic
// link at the path is followed, and the file it points to is replaced. An
// existing file that is no regular file (a device or a pipe) is written into
// instead. An existing file in a directory where no new file can be made is
// left alone (kNoTemporaryFile), as is one the user may not write.
// On POSIX a name from a script that no file has is looked up as Windows
// would find it (name_lookup.h), UTF-8 spellings included in a UTF-8 locale.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override;
  std::string Identity(const char* path) override;
};

// What each platform's source gives DiskFileSystem: the file a name opens
// for reading in binary mode (nullptr when it cannot be opened), the
// replacement described above, and the identities of an open file and of
// the file a command-line name opens or would make (empty when unknown);
// whether a name is a named pipe.
std::FILE* OpenDiskFile(const char* path, PathSource source);
// A named pipe, whose opening waits for a writer.
bool IsNamedPipe(const char* path);
ReplaceResult ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count);
std::string OpenFileIdentity(std::FILE* file);
// The length of a file open from its start, in 64 bits on every platform
// (a C long is 32 on Windows), left at its start again; -1 when it cannot be
// measured.
int64_t OpenFileLength(std::FILE* file);
std::string PathIdentity(const char* path);

}  // namespace kresp
