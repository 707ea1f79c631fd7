#pragma once

#include <cstddef>
#include <cstdint>

// Replaces the file at path by the given bytes without ever leaving it half
// written: the bytes go to a new file beside it, which takes its place only
// once all of them are on disk. A symbolic link at path is followed, and the
// file it points to is replaced. An existing file that is no regular file (a
// device or a pipe), or that stands in a directory where no new file can be
// made, is written into instead; one the user may not write is refused.
// Returns false, with the old file left as it was and no temporary file left
// behind, when anything fails before writing in place.
bool ReplaceFileWith(const char* path, const uint8_t* bytes, size_t count);
