#pragma once

#include <string>
#include <string_view>

namespace kresp {

// Windows names files in UTF-16; the core carries such names in char strings
// as UTF-8. A Windows name may hold a surrogate without its partner, which
// UTF-8 has no form for: it is written as the three bytes its code point
// would take, so that every name comes back exactly as it went.

std::string Utf16ToUtf8(std::u16string_view text);

// The reverse. A byte that begins no sequence, or a sequence cut short or
// longer than it needs to be, becomes U+FFFD, one for each such byte.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace kresp
