#pragma once

#include <cstddef>
#include <cstdint>

// The launcher's logic, kept apart from the four Windows operations that it
// needs so that it builds and runs anywhere. All its text is UTF-16, in
// NUL-terminated char16_t buffers whose capacities count the NUL.

inline constexpr uint32_t kModulePathCapacity = 260;
inline constexpr uint32_t kChosenFileCapacity = 260;
inline constexpr uint32_t kParametersCapacity = 520;

// Values of the Windows constants that the launcher passes.
inline constexpr uint32_t kOfnFileMustExist = 0x1000;  // OFN_FILEMUSTEXIST
inline constexpr int kSwShowNormal = 1;                // SW_SHOWNORMAL
inline constexpr uint32_t kMbOk = 0;                   // MB_OK

// One start of the patcher: its parameter format ("%s" stands for the chosen
// path, the script and output names follow) and its output, which is written
// in the launcher's directory.
struct PatcherStart {
  const char16_t* format;
  const char16_t* output;
};
inline constexpr PatcherStart kPatcherStarts[] = {
    {u"\"%s\" velmo_MMC3.kresp velmo_MMC3.nes", u"velmo_MMC3.nes"},
    {u"\"%s\" velmo_MMC5.kresp velmo_MMC5.nes", u"velmo_MMC5.nes"},
};

// The open-file dialog's settings; every other field of the dialog's record
// is zero or null, and it has no owner window.
struct OpenFileRequest {
  // Pairs of display text and pattern, each NUL-terminated, the list ended
  // by one more NUL.
  const char16_t* filter;
  char16_t* file;  // the chosen-file buffer
  uint32_t maxFile;
  const char16_t* initialDir;
  const char16_t* title;
  uint32_t flags;
};

// The four Windows operations, with exactly what the launcher passes. The
// names differ from Windows' own, which windows.h defines as macros.
class LauncherPlatform {
 public:
  virtual ~LauncherPlatform() = default;
  // GetModuleFileNameW for the launcher's own executable: the number of
  // characters written, 0 on failure, capacity when the path was cut.
  virtual uint32_t GetModulePath(char16_t* path, uint32_t capacity) = 0;
  // GetOpenFileNameW: true when request.file holds the full path of an
  // existing file, false when the user cancelled or the dialog failed.
  virtual bool ChooseFile(const OpenFileRequest& request) = 0;
  // ShellExecuteW with no owner window: its result, above 32 when the
  // program was started. The launcher does not look at it.
  virtual intptr_t StartProgram(const char16_t* verb, const char16_t* file,
                                const char16_t* parameters, const char16_t* directory,
                                int showCommand) = 0;
  // MessageBoxW with no owner window; returns when the box is closed.
  virtual void ShowMessage(const char16_t* text, const char16_t* caption, uint32_t type) = 0;
};

// Ends the path right after its last backslash, in place. A path without a
// backslash becomes empty.
void CutAfterLastBackslash(char16_t* path);

// Writes start.format with chosenPath in place of "%s" into out (capacity
// characters with the NUL), cutting what does not fit.
void FormatPatcherParameters(const char16_t* chosenPath, const PatcherStart& start, char16_t* out,
                             size_t capacity);

// The launcher from start to end: asks for the image and requests both
// patcher runs. Returns the exit code, -1 when its own directory cannot be
// had and 0 otherwise.
int LauncherMain(LauncherPlatform& platform);
