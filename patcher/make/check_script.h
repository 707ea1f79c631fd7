#pragma once

#include <cstdint>

#include "console.h"
#include "file_system.h"

namespace kresp {

// The largest script that --check reads: twice the hex digits of the
// largest image, and room for the lines around them.
inline constexpr int64_t kMaxScriptBytes = int64_t{8} << 30;

// Reads a script the way kresp does, its includes too (each file once,
// however it is spelt, and without nesting calls), and prints each line
// where kresp would quietly do what its author most likely did not mean, or
// stop where the author would not expect it: backslash lines that are no
// command, hex data lines whose bytes differ from their digits, data blocks
// never ended or announced while another is open, inline IPS blocks without
// header or footer, arguments that the command table's row says are missing,
// numbers that are no hex, run into other characters, are negative where
// kresp refuses that or wider than 32 bits, check values wider than 24 bits,
// \write_i and \write_o sizes past their data, file names read lowered, not
// found where kresp looks, absolute or with "..", with a backslash between
// folders or bytes outside ASCII, data files that are empty or no plain
// files, includes that loop, nest too deep, make kresp open more scripts
// than its budget or are no plain files, lone CRs, NUL bytes, UTF-8 and
// UTF-16 text. A finding is shown on at most 20 lines of a script, the rest
// summed up. Ends with a summary and returns the number of findings.
// Throws PatchError when the script cannot be opened, or is no plain file of
// at most kMaxScriptBytes.
int CheckScript(Console& console, FileSystem& files, const char* scriptPath);

}  // namespace kresp
