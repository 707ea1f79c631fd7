/*
 * Reads disk files through C stdio streams, and leaves replacement and identity to the platform
 * functions. Open picks one of two readers: a plain name is opened at once and its stream handed
 * to a DiskInputFile, which owns and closes it, while a named pipe becomes a PipeInputFile that
 * makes its DiskInputFile at the first Read. Failures of Open and of the replacements are kept in
 * lastFailure_; those met after a successful Open are asked of the reader itself.
 */
#include "disk_file_system.h"

#include <cerrno>
#include <memory>
#include <string>

namespace kresp {

namespace {

class DiskInputFile : public InputFile {
 public:
  explicit DiskInputFile(std::FILE* file) : file_(file) {}
  ~DiskInputFile() override { std::fclose(file_); }
  DiskInputFile(const DiskInputFile&) = delete;
  DiskInputFile& operator=(const DiskInputFile&) = delete;

  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    // Cleared first, so that Failed does not store a value left by an earlier call.
    errno = 0;
    const size_t n = std::fread(buffer, 1, count, file_);
    // An error after some bytes still returns those bytes; 0 without an error is the end of the
    // file.
    if (n == 0 && std::ferror(file_)) return Failed();
    return static_cast<ptrdiff_t>(n);
  }

  int64_t Length() override {
    errno = 0;
    if (std::fseek(file_, 0, SEEK_END) != 0) return Failed();
    const long length = std::ftell(file_);
    // Leaves the stream at its start, so a call between reads would make the next Read begin
    // again.
    if (length < 0 || std::fseek(file_, 0, SEEK_SET) != 0) return Failed();
    return length;
  }

  std::string Identity() override { return OpenFileIdentity(file_); }

  // A folder that opens as a file (as on Linux) fails later, with whatever
  // the system makes of it: it is named as what it is.
  FileFailure Failure() override {
    return OpenFileIsFolder(file_) ? FileFailure{FileFailureKind::kIsFolder}
                                   : FailureOfErrno(error_);
  }

 private:
  int Failed() {
    error_ = errno;
    return -1;
  }

  std::FILE* file_;
  int error_ = 0;
};

// A named pipe is opened at its first read, since opening it waits for a
// writer: one that only asks its length (it has none) never waits.
class PipeInputFile : public InputFile {
 public:
  PipeInputFile(const char* path, PathSource source) : path_(path), source_(source) {}

  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    if (!file_) {
      std::FILE* file = OpenDiskFile(path_.c_str(), source_);
      if (file == nullptr) {
        // Asked at once, since it reads the system's error state. file_ stays null, so another
        // Read tries to open again.
        failure_ = OpenFailure(path_.c_str(), source_);
        return -1;
      }
      file_ = std::make_unique<DiskInputFile>(file);
    }
    return file_->Read(buffer, count);
  }

  int64_t Length() override { return -1; }
  FileFailure Failure() override { return file_ ? file_->Failure() : failure_; }

 private:
  // A copy, because the name is needed after the constructor returns.
  std::string path_;
  PathSource source_;
  FileFailure failure_;
  std::unique_ptr<DiskInputFile> file_;
};

}  // namespace

std::unique_ptr<InputFile> DiskFileSystem::Open(const char* path, PathSource source) {
  if (IsNamedPipe(path)) return std::make_unique<PipeInputFile>(path, source);
  std::FILE* file = OpenDiskFile(path, source);
  if (file == nullptr) {
    lastFailure_ = OpenFailure(path, source);
    return nullptr;
  }
  return std::make_unique<DiskInputFile>(file);
}

ReplaceResult DiskFileSystem::Replace(const char* path, const uint8_t* bytes, size_t count) {
  const Replacement output = {path, bytes, count};
  size_t failed = 0;
  return ReplaceTogether({&output, 1}, failed);
}

ReplaceResult DiskFileSystem::ReplaceTogether(std::span<const Replacement> outputs,
                                              size_t& failed) {
  const ReplaceResult result = ReplaceFilesWith(outputs, failed);
  if (result != ReplaceResult::kReplaced) {
    // An index outside the span falls back to the first output, so outputs must not be empty here.
    lastFailure_ = ReplaceFailure(outputs[failed < outputs.size() ? failed : 0].path);
  }
  return result;
}

std::string DiskFileSystem::Identity(const char* path) { return PathIdentity(path); }

}  // namespace kresp
