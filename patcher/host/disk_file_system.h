#pragma once

#include <cstdio>
#include <span>

#include "file_system.h"

namespace kresp {

// Files on disk through the platform. Replace never leaves a file half
// written: the bytes go to a new file beside it, with the old file's
// permission bits, owner and group (as far as the process may set them; a
// file whose owner or group changes loses its set-user-ID and set-group-ID
// bits), which takes its place only once all of them are flushed to disk.
// On POSIX the new file is made, renamed and removed through its folder's
// open handle, so that a folder renamed meanwhile changes nothing. The new
// file is removed when the write fails or a signal that ends the process
// arrives meanwhile (every such signal on POSIX; Ctrl+C or the closing of the
// console on Windows), and the signal then ends the process as it would have.
// A symbolic link at the path is followed to the end of its chain, and the
// file there is replaced, or made where it does not exist. An existing file
// that is no regular file (a device or a pipe) is written into instead; a
// pipe that no one reads is refused rather than waited on. An existing file
// in a directory where no new file can be made is left alone
// (kNoTemporaryFile), as is one the user may not write. ReplaceTogether
// writes every new file before it replaces any, and where a later one cannot
// take its place puts the earlier ones back.
// On POSIX a name from a script that no file has is looked up as Windows
// would find it (name_lookup.h), UTF-8 spellings included in a UTF-8 locale.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override;
  ReplaceResult ReplaceTogether(std::span<const Replacement> outputs, size_t& failed) override;
  std::string Identity(const char* path) override;
  FileFailure LastFailure() override { return lastFailure_; }

 private:
  FileFailure lastFailure_;
};

// What each platform's source gives DiskFileSystem: the file a name opens
// for reading in binary mode (nullptr when it cannot be opened), the
// replacement described above, and the identities of an open file and of
// the file a command-line name opens or would make (empty when unknown);
// whether a name is a named pipe.
std::FILE* OpenDiskFile(const char* path, PathSource source);
// A named pipe, whose opening waits for a writer.
bool IsNamedPipe(const char* path);
ReplaceResult ReplaceFilesWith(std::span<const Replacement> outputs, size_t& failed);
std::string OpenFileIdentity(std::FILE* file);
std::string PathIdentity(const char* path);
// Why OpenDiskFile just failed, and why ReplaceFileWith just did, from the
// system's error state as they left it; whether an open file is a folder.
FileFailure OpenFailure(const char* path, PathSource source);
FileFailure ReplaceFailure(const char* path);
bool OpenFileIsFolder(std::FILE* file);

}  // namespace kresp
