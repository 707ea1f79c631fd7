#pragma once

#include "run_state.h"

namespace kresp {

void DoHashPre(Run& run, const char* args);  // expected hash before patching
void DoHashRes(Run& run, const char* args);  // expected hash of the result

}  // namespace kresp
