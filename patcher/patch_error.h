#pragma once

// The one kind of failure in the patcher. It carries nothing but a constant
// Shift_JIS text from messages.h; it is thrown by value and reported by the
// run driver alone.
struct PatchError {
  const char* text;
};
