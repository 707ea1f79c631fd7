#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "utf16.h"

namespace kresp {

// The C runtime's argv has been through the ANSI code page, which turns
// every character it lacks into '?'; the wide command line has them all.
std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (arguments == nullptr) return result;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view argument(arguments[i]);
    result.push_back(Utf16ToUtf8(std::u16string(argument.begin(), argument.end())));
  }
  LocalFree(arguments);
  return result;
}

// The C runtime keeps descriptors 0, 1 and 2 for the standard streams even
// when the process has no handle for one, so no file opened takes their
// place, and a missing standard input reads as its end.
bool OpenMissingStandardStreams() { return true; }

}  // namespace kresp
