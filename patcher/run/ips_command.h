#pragma once

#include "run_state.h"

namespace kresp {

void DoIpsO(Run& run, const char* args);  // IPS patch file name

}  // namespace kresp
