#include "launcher.h"

#include <string>

namespace {

constexpr char16_t kFilter[] = u"NESファイル\0*.nes\0\0";
constexpr char16_t kInitialDir[] = u"./";
constexpr char16_t kDialogTitle[] = u"パッチを当てるファイルを選んでください";

constexpr char16_t kPathFailedText[] =
    u"アプリケーションのパスが深すぎるかもしれません。\nもう少し浅いところに置けば動くかも。";
constexpr char16_t kPathFailedCaption[] = u"このアプリケーションのパス取得に失敗";
constexpr char16_t kNothingDoneText[] = u"処理は行われません";
constexpr char16_t kOutputChosenText[] =
    u"選ばれたファイルはパッチの出力ファイルです。\n処理は行われません";
constexpr char16_t kConfirmCaption[] = u"確認";

constexpr char16_t kPatcher[] = u"KRESP.exe";

// Windows file names ignore case by the simple upper-case mapping of each
// UTF-16 unit; this covers the letters of the Latin, Greek and Cyrillic
// alphabets and the full-width Latin ones.
char16_t UpperCaseUnit(char16_t c) {
  auto in = [c](char16_t first, char16_t last) { return c >= first && c <= last; };
  auto odd = [c] { return (c & 1) != 0; };
  if (in(u'a', u'z') || (in(0xE0, 0xFE) && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177)) && odd()) return c - 1;
  if ((in(0x139, 0x148) || in(0x179, 0x17E)) && !odd()) return c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (in(0x3B1, 0x3CB) || in(0x430, 0x44F) || in(0xFF41, 0xFF5A)) return c - 0x20;
  if (in(0x450, 0x45F)) return c - 0x50;
  return c;
}

bool SamePath(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseUnit(a[i]) != UpperCaseUnit(b[i])) return false;
  }
  return true;
}

// One patcher would write the file while the other reads it as its target.
bool IsPatcherOutput(const char16_t* chosenPath, const char16_t* directory) {
  for (const PatcherStart& start : kPatcherStarts) {
    if (SamePath(chosenPath, std::u16string(directory) + start.output)) return true;
  }
  return false;
}

}  // namespace

void CutAfterLastBackslash(char16_t* path) {
  char16_t* end = path;
  for (char16_t* p = path; *p != u'\0'; ++p) {
    if (*p == u'\\') end = p + 1;
  }
  *end = u'\0';
}

void FormatPatcherParameters(const char16_t* chosenPath, const PatcherStart& start, char16_t* out,
                             size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  auto put = [&](char16_t c) {
    if (n + 1 < capacity) out[n++] = c;
  };
  for (const char16_t* f = start.format; *f != u'\0'; ++f) {
    if (f[0] == u'%' && f[1] == u's') {
      for (const char16_t* p = chosenPath; *p != u'\0'; ++p) put(*p);
      ++f;
    } else {
      put(*f);
    }
  }
  out[n] = u'\0';
}

int LauncherMain(LauncherPlatform& platform) {
  char16_t modulePath[kModulePathCapacity] = {};
  char16_t chosenFile[kChosenFileCapacity] = {};
  char16_t parameters[kParametersCapacity] = {};

  const uint32_t length = platform.GetModulePath(modulePath, kModulePathCapacity);
  const bool gotPath = length != 0 && length < kModulePathCapacity;
  if (gotPath) CutAfterLastBackslash(modulePath);
  // A path without a backslash leaves no directory to run the patcher in.
  if (!gotPath || modulePath[0] == u'\0') {
    platform.ShowMessage(kPathFailedText, kPathFailedCaption, kMbOk);
    return -1;
  }

  const OpenFileRequest request{kFilter,     chosenFile,   kChosenFileCapacity,
                                kInitialDir, kDialogTitle, kOfnFileMustExist};
  if (!platform.ChooseFile(request)) {
    platform.ShowMessage(kNothingDoneText, kConfirmCaption, kMbOk);
    return 0;
  }
  if (IsPatcherOutput(chosenFile, modulePath)) {
    platform.ShowMessage(kOutputChosenText, kConfirmCaption, kMbOk);
    return 0;
  }

  // Each text is built in the one buffer only once the request before it
  // has returned.
  for (const PatcherStart& start : kPatcherStarts) {
    FormatPatcherParameters(chosenFile, start, parameters, kParametersCapacity);
    platform.StartProgram(u"open", kPatcher, parameters, modulePath, kSwShowNormal);
  }
  return 0;
}
