#pragma once

#include "message.h"

namespace kresp {

// The one kind of failure in the patcher. It carries nothing but a constant
// text from messages.h; it is thrown by value and reported by the
// run driver alone.
struct PatchError {
  Message text;
};

}  // namespace kresp
