#pragma once

#include <cstdint>

#include "console.h"
#include "file_system.h"

namespace kresp {

// The largest script that --check reads: twice the hex digits of the
// largest image, and room for the lines around them.
inline constexpr int64_t kMaxScriptBytes = int64_t{8} << 30;

// Reads a script the way kresp does, its includes too (each once), and
// prints each line where kresp would quietly do what its author most likely
// did not mean, or stop where the author would not expect it: backslash
// lines that are no command, hex data lines whose bytes differ from their
// digits, data blocks never ended, inline IPS blocks without header or
// footer, file names read lowered, not found where kresp looks, absolute or
// with "..", numbers wider than 32 bits, check values wider than 24 bits,
// includes that loop, nest too deep or are no plain files, lone CRs, NUL
// bytes, UTF-8 text. Ends with a summary and returns the number of findings.
// Throws PatchError when the script cannot be opened, or is no plain file of
// at most kMaxScriptBytes.
int CheckScript(Console& console, FileSystem& files, const char* scriptPath);

}  // namespace kresp
