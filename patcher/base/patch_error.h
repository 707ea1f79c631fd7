#pragma once

#include "message.h"

namespace kresp {

// The one kind of failure in the patcher. It carries nothing but a constant
// text from messages.h and is thrown by value. The programs' entries report
// it, the maker's trial run and checker take it as a verdict, and a command
// that adds its own context line passes it on.
struct PatchError {
  Message text;
};

}  // namespace kresp
