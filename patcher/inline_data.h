#pragma once

#include "run_state.h"

// Inline data blocks: announced by \ips_i or \write_i, filled by hex data
// lines, carried out by \eod.
void DoIpsI(Run& run);
void DoWriteI(Run& run, const char* args);  // offset size
void DoData(Run& run);
void DoHexLine(Run& run, const char* text);  // the text after the two backslashes
void DoEod(Run& run, const char* rest);      // the text after \eod, for messages
