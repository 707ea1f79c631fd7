#pragma once

#include <cstddef>

// The harnesses' heap blocks refuse sizes above this limit, as a full heap
// would. The refusal paths get exercised, and no input makes a run spend its
// time moving and writing many megabytes. It is the data buffer's first step,
// which must fit; IPS records reach up to 16 MiB, so growing and refused
// patches are both within the fuzzer's reach.
inline constexpr size_t kBlockLimit = 0x100000;
