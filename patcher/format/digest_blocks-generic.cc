/*
 * Declines both accelerated forms, so callers fall back to portable code.
 */
#include "digest_blocks.h"

namespace kresp {

bool Sha1BlocksAccelerated(uint32_t*, const uint8_t*, size_t) { return false; }

bool Crc32Accelerated(uint32_t&, const uint8_t*, size_t) { return false; }

}  // namespace kresp
