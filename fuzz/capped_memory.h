#pragma once

#include <cstddef>

namespace kresp {

// The harnesses' heap blocks refuse sizes above this limit, as a full heap
// would. The refusal paths get exercised, and no input makes a run spend its
// time moving and writing many megabytes. The limit lets a large block grow
// past its first 2 MiB page run; IPS records reach up to 16 MiB, so growing
// and refused patches are both within the fuzzer's reach.
inline constexpr size_t kBlockLimit = 0x300000;

// A harness may lower the limit for its whole process.
void SetBlockLimit(size_t limit);

}  // namespace kresp
