#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kresp {

// Fills names with the entries of a directory ("" for the current one, any
// other ending in '/'); false when it cannot be listed.
using ListDirectory =
    std::function<bool(const std::string& directory, std::vector<std::string>& names)>;

// Finds the file that a name from a script stands for when no file has
// exactly that name. Scripts are written for Windows, whose names ignore
// case, and are lowered when read; so the name is looked up as Windows would
// find it, one component ('/' between them) at a time: the entry spelt as
// the component is taken, else the one entry equal to it without regard to
// ASCII case (in a Shift_JIS character every byte counts). With utf8Names an
// entry may also be the component converted from Shift_JIS to UTF-8; a
// component that does not convert has only its own spelling. "." and ".."
// are taken as they are. False, rather than a guess, when a component
// matches no entry or several. Where the name is not found so, a backslash
// (not the trail byte of a Shift_JIS character) also ends a component, as
// it does on Windows: sub\part.kresp finds part.kresp in sub.
bool FindScriptFile(std::string_view name, bool utf8Names, const ListDirectory& list,
                    std::string& path);

// Whether a name from a script holds a backslash that Windows reads as the
// end of a folder's name.
bool HasFolderBackslash(std::string_view name);

}  // namespace kresp
