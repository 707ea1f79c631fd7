/*
 * Tells which characters end a folder on Windows: in "c:new.ips" the folder part is "c:".
 */
#include "path_names.h"

namespace kresp {

bool IsFolderSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace kresp
