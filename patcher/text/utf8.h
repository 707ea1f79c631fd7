#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kresp {

// UTF-8, as the core's converters read and write it.

// Appends the code point's bytes.
void AppendUtf8(std::string& out, char32_t c);

// The code point of the sequence at text[at], and its length in bytes; 0 for
// a byte that begins no well-formed sequence. Surrogate code points are
// taken, so that names holding an unpaired one survive a round trip; callers
// that want Unicode text alone refuse them.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& c);

}  // namespace kresp
