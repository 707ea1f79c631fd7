#pragma once

#include <string>
#include <vector>

// The program's arguments, its own name first, in the terms that
// PathSource::kCommandLine and TextKind::kCommandLine stand for: on POSIX the
// bytes as given; on Windows the UTF-16 command line in UTF-8 (utf16.h), so
// that a name outside the ANSI code page reaches the file system whole.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
