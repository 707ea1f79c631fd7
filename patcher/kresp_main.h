#pragma once

#include "console.h"
#include "file_system.h"

// The whole patcher for a command line: usage or banner, the top-level
// script, the report of a failure and the final wait. Always returns 0.
int KrespMain(Console& console, FileSystem& files, int argc, const char* const* argv);
