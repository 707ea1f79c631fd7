#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message.h"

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
// The starts of a launcher without a settings file.
inline constexpr PatcherStart kPatcherStarts[] = {
    {u"\"%s\" velmo_MMC3.kresp velmo_MMC3.nes", u"velmo_MMC3.nes"},
    {u"\"%s\" velmo_MMC5.kresp velmo_MMC5.nes", u"velmo_MMC5.nes"},
};

// The settings file beside the launcher, with which an author ships it for
// a patch of their own. UTF-8, with or without a byte order mark, CR LF or
// LF line ends. Blank lines and lines that begin with '#' are skipped; every
// other line is one of
//   patch=SCRIPT|OUTPUT   one variant: the patcher runs SCRIPT on the chosen
//                         file and writes OUTPUT, both plain file names in
//                         the launcher's folder; one line per variant, run
//                         in their order, 1 to kMaxVariants of them
//   title=TEXT            the dialog's title, at most once
//   filter=TEXT|PATTERNS  the dialog's file filter, such as
//                         "SNES images|*.sfc;*.smc", at most once
// Blanks around each part are dropped.
inline constexpr char16_t kSettingsFileName[] = u"Tarnwick.txt";
inline constexpr size_t kMaxVariants = 16;
// The longest name or text of a line, in UTF-16 units: the parameters of a
// start fit kParametersCapacity with any chosen path.
inline constexpr size_t kMaxSettingLength = 100;

struct PatchVariant {
  std::u16string script;
  std::u16string output;
};

struct LauncherSettings {
  std::vector<PatchVariant> variants;
  std::u16string title;          // empty: the launcher's own
  std::u16string filterText;     // empty: the launcher's own filter
  std::u16string filterPattern;  // with filterText
};

// Reads a settings file's bytes into settings. On a malformed file returns
// false with problem saying which line is wrong and why, in language.
bool ParseSettings(std::string_view bytes, kresp::Language language, LauncherSettings& settings,
                   std::u16string& problem);

// What reading the settings file gave.
enum class SettingsRead { kNone, kRead, kFailed };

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

// The Windows operations, with exactly what the launcher passes. The names
// differ from Windows' own, which windows.h defines as macros.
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
  // The whole file at path into bytes: kNone when there is no such file,
  // kFailed when it is there but cannot be read.
  virtual SettingsRead ReadSettingsFile(const char16_t* path, std::string& bytes) = 0;
  // The language of the user's texts: KRESP_LANG, else the user's display
  // language, as the patcher chooses it.
  virtual kresp::Language UserLanguage() = 0;
};

// Ends the path right after its last backslash, in place. A path without a
// backslash becomes empty.
void CutAfterLastBackslash(char16_t* path);

// Writes start.format with chosenPath in place of "%s" into out (capacity
// characters with the NUL), cutting what does not fit.
void FormatPatcherParameters(const char16_t* chosenPath, const PatcherStart& start, char16_t* out,
                             size_t capacity);

// The launcher from start to end: reads its settings file, if there is one,
// asks for the image and requests a patcher run for each variant. Returns the
// exit code: -1 when its own directory cannot be had, 1 when the settings
// file is malformed or unreadable, 0 otherwise.
int LauncherMain(LauncherPlatform& platform);
