/*
 * Gives the launcher's logic its Windows side: wWinMain builds one Win32Platform and hands it to
 * LauncherMain, which calls back for the module path, the settings file, the file dialog, messages
 * and program starts. Text crosses the border by copying, since the logic holds char16_t and the
 * Windows calls take wchar_t. The platform object keeps no state of its own, so results travel
 * only through return values and the caller's buffers.
 */
#include "launcher.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "console.h"

// The logic uses its own copies of these Windows constants without including windows.h; a copy
// that differed would stop the build here.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(kOfnFileMustExist == OFN_FILEMUSTEXIST);
static_assert(kSwShowNormal == SW_SHOWNORMAL);
static_assert(kMbOk == MB_OK);

namespace {

// The logic's char16_t text is copied to and from wchar_t, the same UTF-16
// on Windows but a distinct type.
std::wstring Wide(const char16_t* text, size_t count) { return std::wstring(text, text + count); }

std::wstring Wide(const char16_t* text) {
  return Wide(text, std::char_traits<char16_t>::length(text));
}

// The list of NUL-terminated strings ends with an empty one.
std::wstring WideList(const char16_t* list) {
  // The count takes in the final NUL: for "A\0*\0\0" end stops at index 4 and five units are
  // copied. Wide(list) alone would stop after "A".
  const char16_t* end = list;
  while (*end != u'\0') end += std::char_traits<char16_t>::length(end) + 1;
  return Wide(list, static_cast<size_t>(end - list) + 1);
}

// Copies count units whatever they hold, NULs included, so both buffers must be at least that
// long.
void CopyBack(const wchar_t* from, char16_t* to, size_t count) {
  for (size_t i = 0; i < count; ++i) to[i] = static_cast<char16_t>(from[i]);
}

class Win32Platform : public LauncherPlatform {
 public:
  uint32_t GetModulePath(char16_t* path, uint32_t capacity) override {
    std::wstring buffer(capacity, L'\0');
    // A path that does not fit makes this return capacity itself, which LauncherMain takes as a
    // failure.
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), capacity);
    CopyBack(buffer.data(), path, capacity);
    return n;
  }

  bool ChooseFile(const OpenFileRequest& request) override {
    const std::wstring filter = WideList(request.filter);
    // The whole buffer is copied, not just its text, so that the dialog has maxFile units to write
    // into.
    std::wstring file = Wide(request.file, request.maxFile);
    const std::wstring initialDir = Wide(request.initialDir);
    const std::wstring title = Wide(request.title);

    OPENFILENAMEW record = {};
    record.lStructSize = sizeof record;
    record.hwndOwner = nullptr;
    record.lpstrFilter = filter.c_str();
    record.lpstrFile = file.data();
    record.nMaxFile = request.maxFile;
    record.lpstrInitialDir = initialDir.c_str();
    record.lpstrTitle = title.c_str();
    record.Flags = request.flags;
    const bool chosen = GetOpenFileNameW(&record) != 0;
    CopyBack(file.data(), request.file, request.maxFile);
    return chosen;
  }

  intptr_t StartProgram(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* directory, int showCommand) override {
    // The temporary strings live until the end of this full expression, so their pointers hold for
    // the whole call.
    HINSTANCE result =
        ShellExecuteW(nullptr, Wide(verb).c_str(), Wide(file).c_str(), Wide(parameters).c_str(),
                      Wide(directory).c_str(), showCommand);
    return reinterpret_cast<intptr_t>(result);
  }

  void ShowMessage(const char16_t* text, const char16_t* caption, uint32_t type) override {
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), type);
  }

  SettingsRead ReadSettingsFile(const char16_t* path, std::string& bytes) override {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Only a file that does not exist counts as kNone, which selects the built-in variants.
      // Other errors, such as a denied access, are kFailed.
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SettingsRead::kNone
                                                                            : SettingsRead::kFailed;
    }
    // A settings file is a few lines; anything near this size is no such file.
    constexpr DWORD kLargest = 1 << 20;
    bytes.clear();
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    // At the end of the file ReadFile succeeds with got at 0, which ends the loop with ok still
    // true; a read error ends it with ok false.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
      bytes.append(buffer, got);
      // Tested after the append, so bytes may pass the limit by less than one buffer before the
      // file is refused.
      if (bytes.size() > kLargest) {
        ok = false;
        break;
      }
    }
    CloseHandle(file);
    return ok ? SettingsRead::kRead : SettingsRead::kFailed;
  }

  kresp::Language UserLanguage() override {
    const char* choice = std::getenv("KRESP_LANG");
    const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
    return kresp::ChooseLanguage(choice == nullptr ? "" : choice, "", japanese ? "ja" : "en");
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Win32Platform platform;
  return LauncherMain(platform);
}
