#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "file_system.h"
#include "image_memory.h"

namespace kresp {

// Bytes collected by hex data lines. Grows in steps of kDataBufferStep and
// never shrinks during a run.
struct DataBuffer {
  OwnedBlock bytes;
  int32_t length = 0;
  int32_t capacity = 0;
};
inline constexpr int32_t kDataBufferStep = 0x100000;

// What the pending inline block is for.
enum class BlockKind : int32_t { kNone = -1, kIps = 0, kWrite = 1 };
struct BlockMode {
  BlockKind kind = BlockKind::kNone;
  int32_t writeOffset = 0;
  int32_t writeSize = 0;
};

// Byte values with their bit order reversed, built at the first \revbit.
struct BitReversalTable {
  uint8_t entry[256] = {};
  bool built = false;
};

// The run's way to its files. It remembers every script and data file the
// run opened, so that the output never takes the place of one of them. The
// target is read from the store itself: the output may replace it, unless it
// is also read as a script or as data.
class RunFiles : public FileSystem {
 public:
  explicit RunFiles(FileSystem& files) : files_(files) {}
  FileSystem& store() { return files_; }
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override {
    return files_.Replace(path, bytes, count);
  }
  std::string Identity(const char* path) override { return files_.Identity(path); }
  FileFailure LastFailure() override { return files_.LastFailure(); }
  // True when identity is known and the run opened that file.
  bool WasOpened(const std::string& identity) const;

 private:
  FileSystem& files_;
  std::vector<std::string> opened_;
};

// Everything one patcher run shares across commands and nesting levels. The
// word "run" means this throughout the code: one patcher run, fresh for every
// command line, test case and browser call.
struct Run {
  Run(Console& c, FileSystem& f) : console(c), files(f) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Console& console;
  RunFiles files;
  TargetImage image;
  DataBuffer data;
  BlockMode block;
  BitReversalTable revbit;
  // How many \include levels the running line is nested in.
  int32_t includeDepth = 0;
  // The script that an \include line names, to be opened once that line is
  // done.
  std::optional<std::string> includePath;
  // The last \hash_res line found a check value other than the script's:
  // the author's last word on the result says it is not what was made.
  bool resultDiffers = false;
  // The check values that the last \hash_pre or \hash_res line showed.
  bool compared = false;
  uint32_t expectedValue = 0;
  uint32_t actualValue = 0;
  // \hash_pre asked whether to go on and found the end of input.
  bool questionUnanswered = false;
  // The script that the command line names, read ahead to explain a
  // mismatch.
  std::string scriptPath;
  // Scripts opened so far, the top-level one included.
  int64_t scriptOpenings = 0;
};

}  // namespace kresp
