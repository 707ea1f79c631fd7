/*
 * Replaces and opens files through the Windows API. A replacement is written in full to a
 * temporary file in the destination's own directory and then moved over the destination, so a
 * failed write leaves the old file as it was. Links are resolved first, so that the move replaces
 * the file behind the link and not the link.
 */
#include "disk_file_system.h"

#include <windows.h>

#include <string>

namespace {

// The file a path names once a symbolic link is followed; any other path
// names itself.
std::string ResolveLinks(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  // Asks for no access rights, as the handle serves just to query the final name; backup semantics
  // lets directories be opened too.
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  char resolved[MAX_PATH * 4];
  DWORD n = GetFinalPathNameByHandleA(file, resolved, sizeof resolved, FILE_NAME_NORMALIZED);
  CloseHandle(file);
  // A result as large as the buffer or larger is the size needed, not a name's length.
  if (n == 0 || n >= sizeof resolved) return path;
  return std::string(resolved, n);
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    // WriteFile counts in 32 bits, so larger data goes out in pieces of at most 1 GiB.
    DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace

bool ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count) {
  const std::string destination = ResolveLinks(path);
  // The colon counts as a separator so that "C:name" yields "C:".
  const size_t separator = destination.find_last_of("\\/:");
  const std::string directory =
      separator == std::string::npos ? "" : destination.substr(0, separator + 1);

  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = directory + ".kresp-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(attempt) + ".tmp";
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // A name already taken leads to the next attempt number; another error would not go away by
    // renaming.
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, bytes, count);
  // The file was opened without sharing, so it must be closed before it can be moved.
  if (!CloseHandle(file)) ok = false;
  if (ok) {
    ok = MoveFileExA(temporary.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) DeleteFileA(temporary.c_str());
  return ok;
}

std::FILE* OpenDiskFile(const char* path, PathSource) { return std::fopen(path, "rb"); }
