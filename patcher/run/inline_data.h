#pragma once

#include "run_state.h"

namespace kresp {

// Inline data blocks: announced by \ips_i or \write_i, filled by hex data
// lines, carried out by \eod.
void DoIpsI(Run& run);
void DoWriteI(Run& run, const char* args);  // offset size
void DoData(DataBuffer& data);
void DoHexLine(Run& run, const char* text);  // the text after the two backslashes
void DoEod(Run& run, const char* rest);      // the text after \eod, for messages

// The bulk of large scripts, taken before normalization: when the line (its
// LF removed, length bytes) is two backslashes and hex digits alone, appends
// its bytes exactly as normalizing it and running it as a data line would,
// and returns true. Returns false, having done nothing, for any other line.
bool DoHexDigitsLine(DataBuffer& data, const char* line, size_t length);

}  // namespace kresp
