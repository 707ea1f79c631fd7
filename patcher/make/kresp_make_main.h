#pragma once

#include "console.h"
#include "file_system.h"

namespace kresp {

// The whole script maker for a command line: a new script (and IPS file)
// from two images, --hash, --check, --help (the usage text as a result) or
// --version. Prints the usage text as a diagnostic for any other command
// line, after the name of an unknown option. Returns the patcher's exit
// statuses (kresp_main.h): 0 when the files were written, the values printed
// or the script found clean, and for --help and --version; 1 after a
// reported failure or when --check found something; 2 for the usage.
int KrespMakeMain(Console& console, FileSystem& files, int argc, const char* const* argv);

}  // namespace kresp
