#include "disk_file_system.h"

#include <windows.h>
#include <io.h>
#include <winternl.h>

#include <cerrno>
#include <cstddef>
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
// its own; it marks the open file for deletion, and the file goes when the
// process closes its handle on the way out.
HANDLE pendingFiles[kMaxTogether] = {};
volatile LONG pendingArmed[kMaxTogether] = {};

// Marks an open file to be removed when its last handle closes: by the
// handle, wherever the file's folder has gone meanwhile.
bool RemoveOnClose(HANDLE file) {
  FILE_DISPOSITION_INFORMATION disposition = {TRUE};
  IO_STATUS_BLOCK io;
  return NT_SUCCESS(NtSetInformationFile(file, &io, &disposition, sizeof disposition,
                                         FileDispositionInformation));
}

BOOL WINAPI RemovePendingAndEnd(DWORD /*event*/) {
  for (size_t i = 0; i < kMaxTogether; ++i) {
    if (InterlockedCompareExchange(&pendingArmed[i], 0, 0) != 0) RemoveOnClose(pendingFiles[i]);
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

// A failed system call's reason where GetLastError gives it to the report.
bool Succeeded(NTSTATUS status) {
  if (!NT_SUCCESS(status)) SetLastError(RtlNtStatusToDosError(status));
  return NT_SUCCESS(status);
}

// A file's place: a name in the folder of an open handle, or, where the
// folder could not be opened, the whole name as the system spells it.
class Place {
 public:
  Place() = default;
  ~Place() {
    if (folder_ != nullptr) CloseHandle(folder_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  bool Open(const std::wstring& directory) {
    const std::wstring name = directory.empty() ? L"." : directory;
    // Adding files and renaming into the folder is all that the handle is
    // for; a folder that may not be listed is still one to write in.
    for (DWORD access : {FILE_TRAVERSE | FILE_ADD_FILE | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                         FILE_TRAVERSE | SYNCHRONIZE}) {
      HANDLE folder =
          CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (folder != INVALID_HANDLE_VALUE) {
        folder_ = folder;
        return true;
      }
    }
    UNICODE_STRING full;
    if (!RtlDosPathNameToNtPathName_U(name.c_str(), &full, nullptr, nullptr)) return false;
    prefix_.assign(full.Buffer, full.Length / sizeof(wchar_t));
    RtlFreeUnicodeString(&full);
    if (!prefix_.empty() && prefix_.back() != L'\\') prefix_ += L'\\';
    return true;
  }

  HANDLE folder() const { return folder_; }
  std::wstring Name(const std::wstring& leaf) const { return prefix_ + leaf; }

 private:
  HANDLE folder_ = nullptr;
  std::wstring prefix_;
};

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);

// Opens or creates a file by its name in the place: the handle, or nullptr
// with GetLastError's reason.
HANDLE OpenIn(const Place& place, const std::wstring& leaf, ACCESS_MASK access, ULONG share,
              ULONG disposition, NTSTATUS& status) {
  std::wstring name = place.Name(leaf);
  UNICODE_STRING string = {static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.data()};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &string, OBJ_CASE_INSENSITIVE, place.folder(), nullptr);
  IO_STATUS_BLOCK io;
  HANDLE file = nullptr;
  status = NtCreateFile(&file, access | SYNCHRONIZE, &attributes, &io, nullptr,
                        FILE_ATTRIBUTE_NORMAL, share, disposition,
                        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return Succeeded(status) ? file : nullptr;
}

// Gives an open file another name in the place.
bool RenameIn(HANDLE file, const Place& place, const std::wstring& leaf, bool replace) {
  const std::wstring name = place.Name(leaf);
  const size_t bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = place.folder();
  info->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(info->FileName, name.data(), bytes);
  IO_STATUS_BLOCK io;
  return Succeeded(NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()),
                                        FileRenameInformation));
}

// One file being replaced, by its folder's open handle and its name in it,
// so that a folder renamed meanwhile neither strands the temporary file nor
// sends the output elsewhere.
class Output {
 public:
  explicit Output(size_t slot) : slot_(slot) {}
  ~Output() {
    // The reason of a failure, not of its clean-up, is what gets reported.
    const DWORD reason = GetLastError();
    if (InterlockedExchange(&pendingArmed[slot_], 0) != 0) RemoveOnClose(file_);
    if (file_ != nullptr) CloseHandle(file_);
    if (old_ != nullptr) CloseHandle(old_);
    SetLastError(reason);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Prepare(const char* path) {
    destination_ = ResolveLinks(CommandLinePath(path));
    const size_t separator = destination_.find_last_of(L"\\/:");
    const size_t leaf = separator == std::wstring::npos ? 0 : separator + 1;
    name_ = destination_.substr(leaf);
    const DWORD attributes = GetFileAttributesW(destination_.c_str());
    hadFile_ = attributes != INVALID_FILE_ATTRIBUTES;
    inPlace_ = !(hadFile_ && (attributes & FILE_ATTRIBUTE_DIRECTORY)) && IsDevice(destination_);
    placed_ = !inPlace_ && place_.Open(destination_.substr(0, leaf));
  }

  bool inPlace() const { return inPlace_; }

  bool WriteInPlace(const uint8_t* bytes, size_t count) {
    return WriteIntoDevice(destination_, bytes, count);
  }

  ReplaceResult WriteTemporary(const uint8_t* bytes, size_t count) {
    NTSTATUS status = kNameCollision;
    for (int attempt = 0; placed_ && attempt < 100 && status == kNameCollision; ++attempt) {
      temporary_ = L".kresp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(slot_) + L"-" + std::to_wstring(attempt) + L".tmp";
      // Shared for deletion, so that the handler can remove it while it is open.
      file_ = OpenIn(place_, temporary_, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, FILE_CREATE,
                     status);
    }
    if (file_ == nullptr)
      return hadFile_ ? ReplaceResult::kNoTemporaryFile : ReplaceResult::kFailed;
    pendingFiles[slot_] = file_;
    InterlockedExchange(&pendingArmed[slot_], 1);
    const bool ok = WriteAll(file_, bytes, count) && FlushFileBuffers(file_);
    return ok ? ReplaceResult::kReplaced : ReplaceResult::kFailed;
  }

  // Puts the new file in the old one's place. With keepOld, the old file is
  // kept under a name of its own, so that PutBack can undo the step.
  bool Commit(bool keepOld) {
    if (keepOld && hadFile_) {
      NTSTATUS status;
      old_ = OpenIn(place_, name_, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    FILE_OPEN, status);
      if (old_ != nullptr && RenameIn(old_, place_, temporary_ + L".old", false)) {
        if (RenameIn(file_, place_, name_, false)) {
          InterlockedExchange(&pendingArmed[slot_], 0);
          keptOld_ = true;
          return true;
        }
        const DWORD reason = GetLastError();
        RenameIn(old_, place_, name_, true);
        SetLastError(reason);
        return false;
      }
      // Windows replaces no file that is open.
      if (old_ != nullptr) CloseHandle(old_);
      old_ = nullptr;
    }
    if (!RenameIn(file_, place_, name_, true)) return false;
    InterlockedExchange(&pendingArmed[slot_], 0);
    return true;
  }

  // Undoes Commit as far as it can: the old file back in its place, or no
  // file where there was none.
  // The new file goes first, as Windows renames nothing over an open file.
  void PutBack() {
    if (!keptOld_ && hadFile_) return;
    RemoveOnClose(file_);
    CloseHandle(file_);
    file_ = nullptr;
    if (keptOld_) RenameIn(old_, place_, name_, false);
    keptOld_ = false;
  }

  // The old file, kept for PutBack, is no longer needed.
  void Done() {
    if (keptOld_) RemoveOnClose(old_);
  }

 private:
  size_t slot_;
  std::wstring destination_, name_, temporary_;
  Place place_;
  HANDLE file_ = nullptr;
  HANDLE old_ = nullptr;
  bool hadFile_ = false;
  bool inPlace_ = false;
  bool placed_ = false;
  bool keptOld_ = false;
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

int64_t OpenFileLength(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  const int64_t length = _ftelli64(file);
  if (length < 0 || _fseeki64(file, 0, SEEK_SET) != 0) return -1;
  return length;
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
