#include "disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "locale_charset.h"
#include "name_lookup.h"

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

}  // namespace

bool ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count) {
  const std::string destination = ResolveLinks(path);
  const size_t slash = destination.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : destination.substr(0, slash + 1);

  // A file that is already there keeps its permission bits.
  mode_t mode = 0666;
  struct stat existing;
  bool hadFile = stat(destination.c_str(), &existing) == 0;
  if (hadFile && !S_ISREG(existing.st_mode)) return WriteInPlace(destination, bytes, count);
  // Renaming needs no right to write the file itself; a read-only one stays.
  if (hadFile && access(destination.c_str(), W_OK) != 0) return false;
  if (hadFile) mode = existing.st_mode & 07777;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary =
        directory + ".kresp-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Where no new file can be made, a file that is there is written in place.
    if (fd < 0 && errno != EEXIST) return hadFile && WriteInPlace(destination, bytes, count);
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, count);
  if (ok && hadFile) ok = fchmod(fd, mode) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temporary.c_str(), destination.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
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

std::FILE* OpenDiskFile(const char* path, PathSource source) {
  std::FILE* file = std::fopen(path, "rb");
  if (file != nullptr || source != PathSource::kScript || (errno != ENOENT && errno != ENOTDIR)) {
    return file;
  }
  std::string found;
  if (!FindScriptFile(path, LocaleIsUtf8(), ListDirectoryEntries, found)) return nullptr;
  return std::fopen(found.c_str(), "rb");
}
