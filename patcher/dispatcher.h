#pragma once

#include "run_state.h"

// Finds the command that a normalized script line begins with and runs its
// handler with the rest of the line. Lines that begin with no keyword are
// free text and do nothing.
void DispatchCommand(Run& run, const char* line);
