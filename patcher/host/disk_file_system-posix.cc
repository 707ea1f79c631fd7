#include "disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "locale_charset.h"
#include "name_lookup.h"

namespace kresp {

namespace {

// As many links as the system follows in one name before it gives up.
constexpr int kMaxLinks = 40;

// The file a path names once symbolic links are followed, as a shell's ">"
// finds it: at the end of a chain of links, even when nothing is there yet,
// so that a new file is made there and no link is replaced. Empty for a
// chain that loops or runs too long.
std::string ResolveLinks(const char* path) {
  std::string current(path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char* resolved = realpath(current.c_str(), nullptr);
    if (resolved != nullptr) {
      std::string result(resolved);
      std::free(resolved);
      return result;
    }
    // A dangling link: on to the name it holds.
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0) return current;
    target.resize(static_cast<size_t>(n));
    const size_t slash = current.rfind('/');
    current = target[0] == '/' || slash == std::string::npos
                  ? target
                  : current.substr(0, slash + 1) + target;
  }
  return {};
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
// A pipe that no one reads is refused at once rather than waited on.
bool WriteIntoFile(int folder, const std::string& name, const uint8_t* bytes, size_t count) {
  int fd = openat(folder, name.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  ok = ok && WriteAll(fd, bytes, count);
  if (close(fd) != 0) ok = false;
  return ok;
}

// The most files replaced as one.
constexpr size_t kMaxTogether = 2;

// The temporary files being written, each in the folder whose open handle it
// names, removed by a signal that ends the process meanwhile. The handler
// touches nothing but these.
struct PendingFile {
  int folder;
  char name[NAME_MAX + 1];
  volatile sig_atomic_t armed;
};
PendingFile pendingFiles[kMaxTogether];

void RemovePendingAndEnd(int signal) {
  for (PendingFile& file : pendingFiles) {
    if (file.armed) unlinkat(file.folder, file.name, 0);
  }
  // The handler was reset to the default action on entry (SA_RESETHAND), so
  // the signal, blocked while the handler runs, ends the process once it
  // returns: as it would have without the handler, core dump included. A
  // fault is met again at the same instruction.
  raise(signal);
}

// Whether a signal's default action ends the process. Those that stop it or
// are ignored by default leave the file to be finished; SIGXFSZ is ignored
// during a replacement, so that a write past a file-size limit fails and is
// reported instead.
bool EndsProcess(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGXFSZ: return false;
    default: return true;
  }
}

// For the life of a replacement: every signal that would end the process
// removes the temporary files first; a signal the process ignores or handles
// itself is left as it is.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&ending_);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (!EndsProcess(signal) || sigaction(signal, nullptr, &old_[signal]) != 0) continue;
      if (old_[signal].sa_handler != SIG_DFL) continue;
      sigaddset(&ending_, signal);
      installed_[signal] = true;
    }
    struct sigaction action = {};
    action.sa_handler = RemovePendingAndEnd;
    action.sa_mask = ending_;
    action.sa_flags = SA_RESETHAND;
    for (int signal = 1; signal < NSIG; ++signal) {
      if (installed_[signal] && sigaction(signal, &action, nullptr) != 0)
        installed_[signal] = false;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldFileSize_);
  }
  ~SignalGuard() {
    for (int signal = 1; signal < NSIG; ++signal) {
      if (installed_[signal]) sigaction(signal, &old_[signal], nullptr);
    }
    sigaction(SIGXFSZ, &oldFileSize_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // No signal may fall between a change on disk and the note of it.
  void Block() { sigprocmask(SIG_BLOCK, &ending_, &previousMask_); }
  void Unblock() { sigprocmask(SIG_SETMASK, &previousMask_, nullptr); }

 private:
  sigset_t ending_;
  sigset_t previousMask_;
  struct sigaction old_[NSIG] = {};
  bool installed_[NSIG] = {};
  struct sigaction oldFileSize_;
};

// One file being replaced, by its folder's open handle and its name in it,
// so that a folder renamed meanwhile neither strands the temporary file nor
// sends the output elsewhere.
class Output {
 public:
  Output(SignalGuard& guard, PendingFile& pending) : guard_(guard), pending_(pending) {}
  ~Output() {
    // The reason of a failure, not of its clean-up, is what gets reported.
    const int reason = errno;
    if (fd_ >= 0) close(fd_);
    if (pending_.armed) {
      guard_.Block();
      unlinkat(folder_, pending_.name, 0);
      pending_.armed = 0;
      guard_.Unblock();
    }
    if (folder_ >= 0) close(folder_);
    errno = reason;
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Finds the file and checks that it may be replaced; nothing is written.
  ReplaceResult Prepare(const char* path) {
    const std::string destination = ResolveLinks(path);
    if (destination.empty()) return ReplaceResult::kFailed;
    const size_t slash = destination.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : destination.substr(0, slash + 1);
    name_ = destination.substr(slash == std::string::npos ? 0 : slash + 1);
    folder_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be searched but not listed is still one to write in.
    if (folder_ < 0) folder_ = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 || name_.empty()) return ReplaceResult::kFailed;
    hadFile_ = fstatat(folder_, name_.c_str(), &existing_, 0) == 0;
    inPlace_ = hadFile_ && !S_ISREG(existing_.st_mode);
    // Renaming needs no right to write the file itself; a read-only one stays.
    if (hadFile_ && !inPlace_ && faccessat(folder_, name_.c_str(), W_OK, 0) != 0) {
      return ReplaceResult::kFailed;
    }
    return ReplaceResult::kReplaced;
  }

  bool inPlace() const { return inPlace_; }

  bool WriteInPlace(const uint8_t* bytes, size_t count) {
    return WriteIntoFile(folder_, name_, bytes, count);
  }

  // Writes the bytes to a new file beside the old one, with the old file's
  // owner, group and permission bits as far as the process may give them,
  // and flushes it to disk.
  ReplaceResult WriteTemporary(const uint8_t* bytes, size_t count) {
    // The temporary file never has more permission bits than the old one.
    const mode_t mode = hadFile_ ? existing_.st_mode & 07777 : 0666;
    if (!Create(mode & 0777)) {
      return hadFile_ ? ReplaceResult::kNoTemporaryFile : ReplaceResult::kFailed;
    }
    bool ok = WriteAll(fd_, bytes, count);
    if (ok && hadFile_) ok = KeepOwnerAndMode(mode);
    ok = ok && fsync(fd_) == 0;
    if (close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok ? ReplaceResult::kReplaced : ReplaceResult::kFailed;
  }

  // Puts the new file in the old one's place. With keepOld, the old file
  // takes the temporary name where the file system can swap the two, so
  // that PutBack can undo the step. Called with the signals blocked.
  bool Commit(bool keepOld) {
    bool ok = false;
    if (keepOld && hadFile_) {
      swapped_ = renameat2(folder_, pending_.name, folder_, name_.c_str(), RENAME_EXCHANGE) == 0;
      ok = swapped_;
    }
    if (!ok) {
      ok = renameat(folder_, pending_.name, folder_, name_.c_str()) == 0;
      if (ok) pending_.armed = 0;
    }
    return ok;
  }

  // Undoes Commit as far as it can: the old file back in its place, or no
  // file where there was none. The new one is then removed with the
  // temporary name. Called with the signals blocked.
  void PutBack() {
    const int reason = errno;
    if (swapped_) {
      renameat2(folder_, pending_.name, folder_, name_.c_str(), RENAME_EXCHANGE);
    } else if (!hadFile_) {
      unlinkat(folder_, name_.c_str(), 0);
    }
    errno = reason;
  }

  // A rename is only as durable as the folder entry that records it. A
  // folder that could not be opened for reading has a handle that cannot
  // flush it: its entry is left to the system.
  void FlushFolder() { fsync(folder_); }

 private:
  // Creates a new file of the given mode (umask applied) in the folder:
  // false with errno when none can be made.
  bool Create(mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = ".kresp-" + std::to_string(getpid()) + "-" +
                               std::to_string(&pending_ - pendingFiles) + "-" +
                               std::to_string(attempt) + ".tmp";
      guard_.Block();
      fd_ = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      const int error = errno;
      if (fd_ >= 0) {
        std::memcpy(pending_.name, name.c_str(), name.size() + 1);
        pending_.folder = folder_;
        pending_.armed = 1;
      }
      guard_.Unblock();
      if (fd_ >= 0) return true;
      errno = error;
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // The old file's owner and group stay where the process may give them (a
  // process as root may give any, another one a group it belongs to). A
  // file whose owner or group could not be kept loses the set-user-ID and
  // set-group-ID bits, which would otherwise lend the new owner's rights.
  bool KeepOwnerAndMode(mode_t mode) {
    struct stat made;
    if (fstat(fd_, &made) != 0) return false;
    if (made.st_uid != existing_.st_uid || made.st_gid != existing_.st_gid) {
      if (fchown(fd_, existing_.st_uid, existing_.st_gid) != 0) {
        fchown(fd_, static_cast<uid_t>(-1), existing_.st_gid);
      }
      if (fstat(fd_, &made) != 0) return false;
    }
    if (made.st_uid != existing_.st_uid) mode &= ~(S_ISUID | S_ISGID);
    if (made.st_gid != existing_.st_gid) mode &= ~S_ISGID;
    return fchmod(fd_, mode) == 0;
  }

  SignalGuard& guard_;
  PendingFile& pending_;
  int folder_ = -1;
  std::string name_;
  int fd_ = -1;
  bool hadFile_ = false;
  bool inPlace_ = false;
  bool swapped_ = false;
  struct stat existing_ = {};
};

std::string DeviceAndInode(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace

ReplaceResult ReplaceFilesWith(std::span<const Replacement> replacements, size_t& failed) {
  failed = 0;
  if (replacements.size() > kMaxTogether) return ReplaceResult::kFailed;
  SignalGuard guard;
  std::vector<std::unique_ptr<Output>> outputs;
  for (size_t i = 0; i < replacements.size(); ++i) {
    outputs.push_back(std::make_unique<Output>(guard, pendingFiles[i]));
  }
  // Nothing is written before every output is found fit, and nothing
  // replaced before every new file is complete.
  for (failed = 0; failed < outputs.size(); ++failed) {
    const ReplaceResult result = outputs[failed]->Prepare(replacements[failed].path);
    if (result != ReplaceResult::kReplaced) return result;
  }
  for (failed = 0; failed < outputs.size(); ++failed) {
    if (outputs[failed]->inPlace()) continue;
    const Replacement& r = replacements[failed];
    const ReplaceResult result = outputs[failed]->WriteTemporary(r.bytes, r.count);
    if (result != ReplaceResult::kReplaced) return result;
  }
  // A device or pipe cannot be put back: it is written before any rename.
  for (failed = 0; failed < outputs.size(); ++failed) {
    const Replacement& r = replacements[failed];
    if (outputs[failed]->inPlace() && !outputs[failed]->WriteInPlace(r.bytes, r.count)) {
      return ReplaceResult::kFailed;
    }
  }
  // No signal may end the process between two renames, which would leave
  // one output new and the other old.
  guard.Block();
  for (failed = 0; failed < outputs.size(); ++failed) {
    if (outputs[failed]->inPlace()) continue;
    if (!outputs[failed]->Commit(failed + 1 < outputs.size())) {
      for (size_t i = 0; i < failed; ++i) outputs[i]->PutBack();
      guard.Unblock();
      return ReplaceResult::kFailed;
    }
  }
  guard.Unblock();
  for (const auto& output : outputs) {
    if (!output->inPlace()) output->FlushFolder();
  }
  return ReplaceResult::kReplaced;
}

std::string OpenFileIdentity(std::FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return {};
  return DeviceAndInode(info);
}

std::string PathIdentity(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0) return DeviceAndInode(info);
  // A file not made yet: its folder's real path and its name, after a
  // dangling link as a replacement follows it.
  const std::string destination = ResolveLinks(path);
  if (destination.empty()) return {};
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
  if (!FindScriptFile(path, LocaleIsUtf8(), ListDirectoryEntries, found)) {
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(found.c_str(), "rb");
}

FileFailure OpenFailure(const char*, PathSource) { return FailureOfErrno(errno); }

FileFailure ReplaceFailure(const char*) { return FailureOfErrno(errno); }

bool OpenFileIsFolder(std::FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace kresp
