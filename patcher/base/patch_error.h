#pragma once

#include "message.h"
#include "messages.h"

namespace kresp {

// The one kind of failure in the patcher. It carries nothing but a constant
// text from messages.h and is thrown by value. The programs' entries report
// it, the maker's trial run and checker take it as a verdict (all but memory
// running out), and a command that adds its own context line passes it on.
struct PatchError {
  Message text;
};

// A block that could not be had says nothing of the script or the files, so
// those who take a failure as a verdict pass this one on.
inline bool IsOutOfMemory(const PatchError& error) { return error.text.en == msg::kOutOfMemory.en; }

}  // namespace kresp
