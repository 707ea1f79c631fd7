#pragma once

#include "run_state.h"

namespace kresp {

// Commands that work on ranges of the target image by offset and size. Each
// takes its argument text and tests everything before its first change.
void DoInsert(Run& run, const char* args);  // offset size fill
void DoWriteO(Run& run, const char* args);  // file offset size
void DoCopy(Run& run, const char* args);    // destination size source
void DoExor(Run& run, const char* args);    // offset size
void DoRevbit(Run& run, const char* args);  // offset size

}  // namespace kresp
