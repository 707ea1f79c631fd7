#pragma once

#include "console.h"
#include "file_system.h"
#include "kresp_main.h"

namespace kresp {

// The whole script maker for a command line: a new script (and IPS file)
// from two images, --hash, --check, --help (the usage text as a result) or
// --version. Prints the usage text as a diagnostic for any other command
// line, after the name of an unknown option. Returns the patcher's exit
// statuses (kresp_main.h): 0 when the files were written, the values printed
// or the script found clean, and for --help and --version; 1 after a
// reported failure or when --check found something; 2 for the usage.
int KrespMakeMain(Console& console, FileSystem& files, int argc, const char* const* argv);

// The same, its outcome as data for a front end that words it itself: the
// exit status and the failure it reported (its text's id and file), if any.
KrespOutcome RunKrespMake(Console& console, FileSystem& files, int argc, const char* const* argv);

}  // namespace kresp
