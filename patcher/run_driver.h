#pragma once

#include "console.h"

// The whole patcher run for a command line: usage or banner, the top-level
// script, the report of a failure and the final wait. Always returns 0.
int KrespMain(Console& console, int argc, const char* const* argv);
