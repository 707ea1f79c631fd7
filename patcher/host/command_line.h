#pragma once

#include <string>
#include <vector>

namespace kresp {

// The program's arguments, its own name first, in the terms that
// PathSource::kCommandLine and TextKind::kCommandLine stand for: on POSIX the
// bytes as given; on Windows the UTF-16 command line in UTF-8 (utf16.h), so
// that a name outside the ANSI code page reaches the file system whole.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Opens each of the standard descriptors 0, 1 and 2 that the process was
// started without on the null device, so that no file the program opens
// takes its place: a script read as standard input, or a file written into
// by a message. Standard input then reads as its end. False when one cannot
// be opened.
bool OpenMissingStandardStreams();

class Console;
class FileSystem;

// A program's whole life over the core: entry, one of the front ends' shared
// entries (KrespMain, KrespMakeMain), runs with the real console, the disk
// and the arguments above; its status is the program's. Its diagnostics go
// to standard error when diagnosticsApart, else to standard output.
using CoreEntry = int (*)(Console&, FileSystem&, int, const char* const*);
int RunFromCommandLine(CoreEntry entry, bool diagnosticsApart, int argc, char** argv);

}  // namespace kresp
