#pragma once

#include "run_state.h"

void DoIpsO(Run& run, const char* args);  // IPS patch file name
