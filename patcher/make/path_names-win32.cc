#include "path_names.h"

bool IsFolderSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
