#include "command_line.h"

#include "disk_file_system.h"
#include "stdio_console.h"

namespace kresp {

int RunFromCommandLine(CoreEntry entry, bool diagnosticsApart, int argc, char** argv) {
  // The status of every failure: nothing can be said without the streams.
  if (!OpenMissingStandardStreams()) return 1;
  const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  StdioConsole console(diagnosticsApart);
  DiskFileSystem files;
  return entry(console, files, static_cast<int>(pointers.size()), pointers.data());
}

}  // namespace kresp
