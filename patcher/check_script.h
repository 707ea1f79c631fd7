#pragma once

#include "console.h"
#include "file_system.h"

// Reads a script the way kresp does, its includes too, and prints each line
// where kresp would quietly do what its author most likely did not mean, or
// stop where the author would not expect it: backslash lines that are no
// command, hex data lines whose bytes differ from their digits, data blocks
// never ended, inline IPS blocks without header or footer, file names read
// lowered or not found where kresp looks, check values wider than 24 bits,
// includes that loop or nest too deep. Ends with a summary and returns the
// number of findings. Throws PatchError when the script cannot be opened.
int CheckScript(Console& console, FileSystem& files, const char* scriptPath);
