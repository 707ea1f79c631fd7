#include "disk_file_system.h"

#include <windows.h>
#include <io.h>

#include <cstring>
#include <string>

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

// The temporary file being written, removed when Ctrl+C or the closing of
// the console ends the process meanwhile. The handler runs on a thread of
// its own; it only marks the file for deletion, which happens when the
// process closes its handle on the way out.
wchar_t pendingName[32768];
volatile LONG pendingArmed = 0;

BOOL WINAPI RemovePendingAndEnd(DWORD /*event*/) {
  if (InterlockedCompareExchange(&pendingArmed, 0, 0) != 0) DeleteFileW(pendingName);
  return FALSE;  // the next handler, the default one, ends the process
}

std::string VolumeAndIndex(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return {};
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
         ":" + std::to_string(info.nFileIndexLow);
}

}  // namespace

ReplaceResult ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count) {
  const std::wstring destination = ResolveLinks(CommandLinePath(path));
  const size_t separator = destination.find_last_of(L"\\/:");
  const std::wstring directory =
      separator == std::wstring::npos ? L"" : destination.substr(0, separator + 1);
  const bool hadFile = GetFileAttributesW(destination.c_str()) != INVALID_FILE_ATTRIBUTES;

  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE);
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = directory + L".kresp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt) + L".tmp";
    if (temporary.size() >= sizeof pendingName / sizeof pendingName[0]) break;
    temporary.copy(pendingName, temporary.size());
    pendingName[temporary.size()] = L'\0';
    // Shared for deletion, so that the handler can remove it while it is open.
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) InterlockedExchange(&pendingArmed, 1);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    SetConsoleCtrlHandler(RemovePendingAndEnd, FALSE);
    return hadFile ? ReplaceResult::kNoTemporaryFile : ReplaceResult::kFailed;
  }
  bool ok = WriteAll(file, bytes, count) && FlushFileBuffers(file);
  if (!CloseHandle(file)) ok = false;
  if (ok) {
    ok = MoveFileExW(temporary.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) DeleteFileW(temporary.c_str());
  InterlockedExchange(&pendingArmed, 0);
  SetConsoleCtrlHandler(RemovePendingAndEnd, FALSE);
  return ok ? ReplaceResult::kReplaced : ReplaceResult::kFailed;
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
  if (!WidePath(path, source, wide)) return nullptr;
  return _wfopen(wide.c_str(), L"rb");
}

}  // namespace kresp
