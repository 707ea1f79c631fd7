#pragma once

#include <cstddef>
#include <string_view>

namespace kresp {

// Whether c ends a folder in a path in the system's own terms: '/' on every
// system; on Windows also '\\' and the ':' after a drive letter.
bool IsFolderSeparator(char c);

// Where a path's folders end: the length of its folder part, with its last
// separator; 0 for a name without folders.
inline size_t FolderLength(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !IsFolderSeparator(path[end - 1])) --end;
  return end;
}

}  // namespace kresp
