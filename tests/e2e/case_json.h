#pragma once

#include <ostream>
#include <vector>

#include "case_file.h"

// Writes cases as one JSON array, for runners outside this program (the
// browser tests replay them through the web module). Byte strings are hex;
// names and arguments are strings. Each case also lists the features it uses
// that only a POSIX host gives, so that a replaying runner can tell a
// mistagged case, and what of it a browser cannot give, which it skips.
void WriteCasesAsJson(std::ostream& out, const std::vector<Case>& cases);
