#include "disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "locale_charset.h"
#include "name_lookup.h"

namespace kresp {

namespace {

// The file a path names once symbolic links are followed; a path that does
// not exist yet names itself.
std::string ResolveLinks(const char* path) {
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (resolved != nullptr) {
      std::string result(resolved);
      std::free(resolved);
      return result;
    }
    // A dangling link: replace the file it points to, which is made anew.
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    ssize_t n = readlink(path, target.data(), target.size());
    if (n > 0) {
      target.resize(static_cast<size_t>(n));
      if (target[0] == '/') return target;
      std::string base(path);
      size_t slash = base.rfind('/');
      return slash == std::string::npos ? target : base.substr(0, slash + 1) + target;
    }
  }
  return path;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// A device or a pipe cannot be replaced by a new file; the bytes go into it.
bool WriteInPlace(const std::string& path, const uint8_t* bytes, size_t count) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, count);
  if (close(fd) != 0) ok = false;
  return ok;
}

// A rename is only as durable as the folder entry that records it.
void FlushDirectory(const std::string& directory) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The temporary file being written, removed by a signal that ends the
// process meanwhile. The handler touches nothing but these two.
char pendingName[PATH_MAX];
volatile sig_atomic_t pendingArmed = 0;

void RemovePendingAndEnd(int signal) {
  if (pendingArmed) unlink(pendingName);
  // The handler was reset to the default action on entry (SA_RESETHAND), so
  // the signal ends the process once the handler returns.
  raise(signal);
}

// For the life of a replacement: a signal that would end the process removes
// the temporary file first; a signal the process ignores stays ignored. Past
// a file-size limit the write fails and is reported instead of ending it.
class TemporaryFile {
 public:
  TemporaryFile() {
    sigemptyset(&signals_);
    for (size_t i = 0; i < kEnding.size(); ++i) {
      sigaddset(&signals_, kEnding[i]);
      sigaction(kEnding[i], nullptr, &old_[i]);
      if (old_[i].sa_handler != SIG_DFL) continue;
      struct sigaction action = {};
      action.sa_handler = RemovePendingAndEnd;
      action.sa_flags = SA_RESETHAND;
      sigaction(kEnding[i], &action, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldFileSize_);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (pendingArmed) Remove();
    for (size_t i = 0; i < kEnding.size(); ++i) sigaction(kEnding[i], &old_[i], nullptr);
    sigaction(SIGXFSZ, &oldFileSize_, nullptr);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file of the given mode (umask applied) beside destination:
  // false with errno when none can be made.
  bool Create(const std::string& directory, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name =
          directory + ".kresp-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
      if (name.size() >= sizeof pendingName) {
        errno = ENAMETOOLONG;
        return false;
      }
      // No signal may fall between making the file and arming its removal.
      Block();
      fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      const int error = errno;
      if (fd_ >= 0) {
        std::memcpy(pendingName, name.c_str(), name.size() + 1);
        pendingArmed = 1;
      }
      Unblock();
      if (fd_ >= 0) return true;
      errno = error;
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_; }

  // Flushes the bytes to disk and renames the file to destination.
  bool Finish(const std::string& destination) {
    bool ok = fsync(fd_) == 0;
    if (close(fd_) != 0) ok = false;
    fd_ = -1;
    if (!ok) return false;
    Block();
    ok = rename(pendingName, destination.c_str()) == 0;
    if (ok) pendingArmed = 0;
    Unblock();
    return ok;
  }

 private:
  static constexpr std::array<int, 3> kEnding = {SIGINT, SIGTERM, SIGHUP};

  void Block() { sigprocmask(SIG_BLOCK, &signals_, &previousMask_); }
  void Unblock() { sigprocmask(SIG_SETMASK, &previousMask_, nullptr); }
  void Remove() {
    Block();
    unlink(pendingName);
    pendingArmed = 0;
    Unblock();
  }

  int fd_ = -1;
  sigset_t signals_;
  sigset_t previousMask_;
  std::array<struct sigaction, kEnding.size()> old_;
  struct sigaction oldFileSize_;
};

std::string DeviceAndInode(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace

ReplaceResult ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count) {
  const std::string destination = ResolveLinks(path);
  const size_t slash = destination.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : destination.substr(0, slash + 1);

  // A file that is already there keeps its permission bits, and the
  // temporary file never has more of them than it.
  mode_t mode = 0666;
  struct stat existing;
  const bool hadFile = stat(destination.c_str(), &existing) == 0;
  if (hadFile && !S_ISREG(existing.st_mode)) {
    return WriteInPlace(destination, bytes, count) ? ReplaceResult::kReplaced
                                                   : ReplaceResult::kFailed;
  }
  // Renaming needs no right to write the file itself; a read-only one stays.
  if (hadFile && access(destination.c_str(), W_OK) != 0) return ReplaceResult::kFailed;
  if (hadFile) mode = existing.st_mode & 07777;

  TemporaryFile temporary;
  if (!temporary.Create(directory, mode & 0777)) {
    return hadFile ? ReplaceResult::kNoTemporaryFile : ReplaceResult::kFailed;
  }
  bool ok = WriteAll(temporary.fd(), bytes, count);
  if (ok && hadFile) ok = fchmod(temporary.fd(), mode) == 0;
  if (ok) ok = temporary.Finish(destination);
  if (!ok) return ReplaceResult::kFailed;
  FlushDirectory(directory);
  return ReplaceResult::kReplaced;
}

std::string OpenFileIdentity(std::FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return {};
  return DeviceAndInode(info);
}

int64_t OpenFileLength(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t length = ftello(file);
  if (length < 0 || fseeko(file, 0, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(length);
}

std::string PathIdentity(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0) return DeviceAndInode(info);
  // A file not made yet: its folder's real path and its name, after a
  // dangling link as a replacement follows it.
  const std::string destination = ResolveLinks(path);
  const size_t slash = destination.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : destination.substr(0, slash + 1);
  char* real = realpath(directory.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string identity = std::string("new:") + real + "/" + destination.substr(slash + 1);
  std::free(real);
  return identity;
}

namespace {

bool ListDirectoryEntries(const std::string& directory, std::vector<std::string>& names) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return true;
}

}  // namespace

bool IsNamedPipe(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

std::FILE* OpenDiskFile(const char* path, PathSource source) {
  std::FILE* file = std::fopen(path, "rb");
  if (file != nullptr || source != PathSource::kScript || (errno != ENOENT && errno != ENOTDIR)) {
    return file;
  }
  std::string found;
  if (!FindScriptFile(path, LocaleIsUtf8(), ListDirectoryEntries, found)) return nullptr;
  return std::fopen(found.c_str(), "rb");
}

}  // namespace kresp
