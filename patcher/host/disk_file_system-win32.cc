#include "disk_file_system.h"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "utf16.h"

namespace kresp {

namespace {

constexpr UINT kShiftJisCodePage = 932;

// A command-line name is UTF-8 (command_line.h).
std::wstring CommandLinePath(const char* path) {
  const std::u16string wide = Utf8ToUtf16(path);
  return std::wstring(wide.begin(), wide.end());
}

// A name as the wide API takes it. A script's name is Shift_JIS text, code
// page 932, read as the ANSI API of a Japanese system reads it, so that the
// same script finds the same files on any system. Bytes that are no
// character of that code page name no file: false, and nothing is opened,
// rather than a file whose name a lax conversion would make up.
bool WidePath(const char* path, PathSource source, std::wstring& wide) {
  if (source == PathSource::kCommandLine) {
    wide = CommandLinePath(path);
    return true;
  }
  const int length = static_cast<int>(std::strlen(path));
  if (length == 0) {
    wide.clear();
    return true;
  }
  const int count =
      MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, path, length, nullptr, 0);
  if (count == 0) return false;
  wide.assign(static_cast<size_t>(count), L'\0');
  return MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, path, length, wide.data(),
                             count) == count;
}

// The file a path names once a symbolic link is followed; any other path
// names itself.
std::wstring ResolveLinks(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                      FILE_NAME_NORMALIZED);
  // Too small a buffer is answered with the size that the path needs.
  if (n >= resolved.size()) {
    resolved.assign(n, L'\0');
    n = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                  FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (n == 0 || n >= resolved.size()) return path;
  resolved.resize(n);
  return resolved;
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// The most files replaced as one.
constexpr size_t kMaxTogether = 2;

// The temporary files being written, removed when Ctrl+C or the closing of
// the console ends the process meanwhile. The handler runs on a thread of
// its own; a file still open is shared for deletion and goes when the
// process closes its handle on the way out.
wchar_t pendingNames[kMaxTogether][32768];
volatile LONG pendingArmed[kMaxTogether] = {};

BOOL WINAPI RemovePendingAndEnd(DWORD /*event*/) {
  for (size_t i = 0; i < kMaxTogether; ++i) {
    if (InterlockedCompareExchange(&pendingArmed[i], 0, 0) != 0) DeleteFileW(pendingNames[i]);
  }
  return FALSE;  // the next handler, the default one, ends the process
}

// A device such as NUL or CON takes the bytes as they are, as on POSIX.
bool IsDevice(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(file) == FILE_TYPE_CHAR;
  CloseHandle(file);
  return device;
}

bool WriteIntoDevice(const std::wstring& path, const uint8_t* bytes, size_t count) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteAll(file, bytes, count);
  return CloseHandle(file) && ok;
}

// One file being replaced.
class Output {
 public:
  explicit Output(size_t slot) : slot_(slot) {}
  ~Output() {
    if (InterlockedExchange(&pendingArmed[slot_], 0) != 0) DeleteFileW(temporary_.c_str());
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Prepare(const char* path) {
    destination_ = ResolveLinks(CommandLinePath(path));
    const size_t separator = destination_.find_last_of(L"\\/:");
    directory_ = separator == std::wstring::npos ? L"" : destination_.substr(0, separator + 1);
    const DWORD attributes = GetFileAttributesW(destination_.c_str());
    hadFile_ = attributes != INVALID_FILE_ATTRIBUTES;
    inPlace_ = !(hadFile_ && (attributes & FILE_ATTRIBUTE_DIRECTORY)) && IsDevice(destination_);
  }

  bool inPlace() const { return inPlace_; }

  bool WriteInPlace(const uint8_t* bytes, size_t count) {
    return WriteIntoDevice(destination_, bytes, count);
  }

  ReplaceResult WriteTemporary(const uint8_t* bytes, size_t count) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
      temporary_ = directory_ + L".kresp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(slot_) + L"-" + std::to_wstring(attempt) + L".tmp";
      if (temporary_.size() >= sizeof pendingNames[slot_] / sizeof pendingNames[slot_][0]) break;
      temporary_.copy(pendingNames[slot_], temporary_.size());
      pendingNames[slot_][temporary_.size()] = L'\0';
      // Shared for deletion, so that the handler can remove it while it is open.
      file = CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) InterlockedExchange(&pendingArmed[slot_], 1);
      if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
      return hadFile_ ? ReplaceResult::kNoTemporaryFile : ReplaceResult::kFailed;
    }
    bool ok = WriteAll(file, bytes, count) && FlushFileBuffers(file);
    if (!CloseHandle(file)) ok = false;
    return ok ? ReplaceResult::kReplaced : ReplaceResult::kFailed;
  }

  // Puts the new file in the old one's place. With keepOld, the old file is
  // kept under a name of its own, so that PutBack can undo the step.
  bool Commit(bool keepOld) {
    if (keepOld && hadFile_) {
      backup_ = temporary_ + L".old";
      if (MoveFileExW(destination_.c_str(), backup_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        if (MoveFileExW(temporary_.c_str(), destination_.c_str(), MOVEFILE_WRITE_THROUGH)) {
          InterlockedExchange(&pendingArmed[slot_], 0);
          return true;
        }
        MoveFileExW(backup_.c_str(), destination_.c_str(), MOVEFILE_WRITE_THROUGH);
        backup_.clear();
        return false;
      }
      backup_.clear();
    }
    if (!MoveFileExW(temporary_.c_str(), destination_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    InterlockedExchange(&pendingArmed[slot_], 0);
    return true;
  }

  void PutBack() {
    if (!backup_.empty()) {
      MoveFileExW(backup_.c_str(), destination_.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      backup_.clear();
    } else if (!hadFile_) {
      DeleteFileW(destination_.c_str());
    }
  }

  // The old file, kept for PutBack, is no longer needed.
  void Done() {
    if (!backup_.empty()) DeleteFileW(backup_.c_str());
  }

 private:
  size_t slot_;
  std::wstring destination_, directory_, temporary_, backup_;
  bool hadFile_ = false;
  bool inPlace_ = false;
};

std::string VolumeAndIndex(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return {};
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
         ":" + std::to_string(info.nFileIndexLow);
}

}  // namespace

namespace {

ReplaceResult ReplaceAll(std::span<const Replacement> replacements, size_t& failed) {
  std::vector<std::unique_ptr<Output>> outputs;
  for (size_t i = 0; i < replacements.size(); ++i) {
    outputs.push_back(std::make_unique<Output>(i));
    outputs[i]->Prepare(replacements[i].path);
  }
  // Nothing is replaced before every new file is complete.
  for (failed = 0; failed < outputs.size(); ++failed) {
    if (outputs[failed]->inPlace()) continue;
    const Replacement& r = replacements[failed];
    const ReplaceResult result = outputs[failed]->WriteTemporary(r.bytes, r.count);
    if (result != ReplaceResult::kReplaced) return result;
  }
  // A device cannot be put back: it is written before any rename.
  for (failed = 0; failed < outputs.size(); ++failed) {
    const Replacement& r = replacements[failed];
    if (outputs[failed]->inPlace() && !outputs[failed]->WriteInPlace(r.bytes, r.count)) {
      return ReplaceResult::kFailed;
    }
  }
  for (failed = 0; failed < outputs.size(); ++failed) {
    if (outputs[failed]->inPlace()) continue;
    if (!outputs[failed]->Commit(failed + 1 < outputs.size())) {
      for (size_t i = 0; i < failed; ++i) outputs[i]->PutBack();
      return ReplaceResult::kFailed;
    }
  }
  for (const auto& output : outputs) output->Done();
  return ReplaceResult::kReplaced;
}

}  // namespace

ReplaceResult ReplaceFilesWith(std::span<const Replacement> replacements, size_t& failed) {
  failed = 0;
  if (replacements.size() > kMaxTogether) return ReplaceResult::kFailed;
  SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE);
  const ReplaceResult result = ReplaceAll(replacements, failed);
  // The reason of the failure, not of the clean-up, is reported.
  const DWORD error = GetLastError();
  SetConsoleCtrlHandler(RemovePendingAndEnd, FALSE);
  SetLastError(error);
  return result;
}

std::string OpenFileIdentity(std::FILE* file) {
  return VolumeAndIndex(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

std::string PathIdentity(const char* path) {
  const std::wstring wide = CommandLinePath(path);
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    std::string identity = VolumeAndIndex(file);
    CloseHandle(file);
    return identity;
  }
  // A file not made yet: its full name, in one case as the file system
  // compares names.
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD n =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  CharUpperBuffW(full.data(), n);
  return "new:" + Utf16ToUtf8(std::u16string(full.begin(), full.end()));
}

// A pipe is no file of a folder on Windows.
bool IsNamedPipe(const char*) { return false; }

std::FILE* OpenDiskFile(const char* path, PathSource source) {
  std::wstring wide;
  if (!WidePath(path, source, wide)) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(wide.c_str(), L"rb");
}

namespace {

bool IsFolderPath(const char* path, PathSource source) {
  std::wstring wide;
  if (!WidePath(path, source, wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Windows refuses to open a folder as a file with "access denied": it is
// named as what it is, as on POSIX.
FileFailure OpenFailure(const char* path, PathSource source) {
  const FileFailure failure = FailureOfErrno(errno);
  if (failure.kind == FileFailureKind::kPermissionDenied && IsFolderPath(path, source)) {
    return {FileFailureKind::kIsFolder};
  }
  return failure;
}

FileFailure ReplaceFailure(const char* path) {
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return {FileFailureKind::kNoSuchFile};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      if (IsFolderPath(path, PathSource::kCommandLine)) return {FileFailureKind::kIsFolder};
      return {FileFailureKind::kPermissionDenied};
    default: return {FileFailureKind::kOther, static_cast<int>(error)};
  }
}

// _wfopen opens no folder, so an open file never is one.
bool OpenFileIsFolder(std::FILE*) { return false; }

}  // namespace kresp
