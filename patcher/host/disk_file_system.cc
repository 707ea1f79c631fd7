#include "disk_file_system.h"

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
    const size_t n = std::fread(buffer, 1, count, file_);
    if (n == 0 && std::ferror(file_)) return -1;
    return static_cast<ptrdiff_t>(n);
  }

  int64_t Length() override { return OpenFileLength(file_); }

  std::string Identity() override { return OpenFileIdentity(file_); }

 private:
  std::FILE* file_;
};

// A named pipe is opened at its first read, since opening it waits for a
// writer: one that only asks its length (it has none) never waits.
class PipeInputFile : public InputFile {
 public:
  PipeInputFile(const char* path, PathSource source) : path_(path), source_(source) {}

  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    if (!file_) {
      std::FILE* file = OpenDiskFile(path_.c_str(), source_);
      if (file == nullptr) return -1;
      file_ = std::make_unique<DiskInputFile>(file);
    }
    return file_->Read(buffer, count);
  }

  int64_t Length() override { return -1; }

 private:
  std::string path_;
  PathSource source_;
  std::unique_ptr<DiskInputFile> file_;
};

}  // namespace

std::unique_ptr<InputFile> DiskFileSystem::Open(const char* path, PathSource source) {
  if (IsNamedPipe(path)) return std::make_unique<PipeInputFile>(path, source);
  std::FILE* file = OpenDiskFile(path, source);
  if (file == nullptr) return nullptr;
  return std::make_unique<DiskInputFile>(file);
}

ReplaceResult DiskFileSystem::Replace(const char* path, const uint8_t* bytes, size_t count) {
  return ReplaceFileWith(path, bytes, count);
}

std::string DiskFileSystem::Identity(const char* path) { return PathIdentity(path); }

}  // namespace kresp
