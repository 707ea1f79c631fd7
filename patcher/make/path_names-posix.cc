#include "path_names.h"

namespace kresp {

// A backslash is an ordinary byte of a POSIX name.
bool IsFolderSeparator(char c) { return c == '/'; }

}  // namespace kresp
