#include "path_names.h"

// A backslash is an ordinary byte of a POSIX name.
bool IsFolderSeparator(char c) { return c == '/'; }
