#pragma once

namespace kresp {

// Whether c ends a folder in a path in the system's own terms: '/' on every
// system; on Windows also '\\' and the ':' after a drive letter.
bool IsFolderSeparator(char c);

}  // namespace kresp
