#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "image_memory.h"

namespace kresp {

// Where a path comes from. The command line gives names in the system's own
// terms; a script gives them as Shift_JIS text, lowered by normalization.
enum class PathSource { kCommandLine, kScript };

// Why a file could not be opened, read or written, as far as the store can
// tell: the few reasons a user acts on by name, and the system's own error
// number for the rest. Every system gives the same words for the same
// reason, so that a report reads alike on each.
enum class FileFailureKind { kUnknown, kNoSuchFile, kPermissionDenied, kIsFolder, kEmpty, kOther };
struct FileFailure {
  FileFailureKind kind = FileFailureKind::kUnknown;
  int code = 0;  // the system's number, for kOther
};

// The reason for a POSIX error number (errno), which every C runtime gives.
FileFailure FailureOfErrno(int error);

// A file open for reading from its start.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Fills buffer with up to count bytes and returns how many: 0 at the end,
  // -1 on a read error.
  virtual ptrdiff_t Read(uint8_t* buffer, size_t count) = 0;
  // The file's length in bytes, or -1 when it cannot be measured.
  virtual int64_t Length() = 0;
  // A key that is equal for two names of one file (FileSystem::Identity),
  // or empty when the store cannot tell.
  virtual std::string Identity() { return {}; }
  // Hands the whole file over in a block of Length() bytes instead of a copy,
  // for a store that holds it so; empty when it does not.
  virtual OwnedBlock TakeBlock() { return nullptr; }
  // The whole file where the store holds it in memory, unchanged while the
  // file is open, for a reader that only reads; empty otherwise.
  virtual std::span<const uint8_t> HeldBytes() { return {}; }
  // Why the last Read or Length failed.
  virtual FileFailure Failure() { return {}; }
};

enum class ReplaceResult {
  kReplaced,
  kFailed,  // the old file is left as it was
  // Nothing was tried: no temporary file can be made beside the file (a
  // folder without the right to write, no free inode, too long a name), and
  // writing into the file itself could leave it half written.
  kNoTemporaryFile,
};

// One file to write: its command-line name and its new bytes.
struct Replacement {
  const char* path;
  const uint8_t* bytes;
  size_t count;
};

// The patcher's only way to files, so that a run can work on disk, in memory
// (the browser, fuzzing) or on any other store.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr when the file cannot be opened.
  virtual std::unique_ptr<InputFile> Open(const char* path, PathSource source) = 0;
  // Replaces the file at path (a command-line name) by the given bytes, all
  // or nothing.
  virtual ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) = 0;
  // Replaces the files as one: none is replaced unless all of them can be.
  // On failure failed is the index of the file that could not be written,
  // and every file is as it was. This default replaces them in turn, which
  // keeps that promise only where nothing but the first can fail: every
  // store of real files overrides it.
  virtual ReplaceResult ReplaceTogether(std::span<const Replacement> outputs, size_t& failed) {
    for (failed = 0; failed < outputs.size(); ++failed) {
      const Replacement& output = outputs[failed];
      const ReplaceResult result = Replace(output.path, output.bytes, output.count);
      if (result != ReplaceResult::kReplaced) return result;
    }
    return ReplaceResult::kReplaced;
  }
  // The key of the file that a command-line name opens or would replace, the
  // same for every name of it (./, .., an absolute path, a symbolic or hard
  // link): empty when the store cannot tell. Outputs are checked against
  // inputs with it, so that no run overwrites a file it reads.
  virtual std::string Identity(const char* /*path*/) { return {}; }
  // Why the last Open or Replace that failed did so.
  virtual FileFailure LastFailure() { return {}; }
};

}  // namespace kresp
