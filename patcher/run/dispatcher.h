#pragma once

#include "keywords.h"
#include "run_state.h"

namespace kresp {

// Runs the handler of a command line's keyword with the rest of the line.
void DispatchCommand(Run& run, const CommandLine& command);

// The same for a whole normalized line: free text does nothing.
void DispatchCommand(Run& run, const char* line);

}  // namespace kresp
