#pragma once

#include <string>
#include <string_view>

namespace kresp {

// The core's one conversion between Shift_JIS, the patcher's own encoding,
// and UTF-8. Shift_JIS here is code page 932, with the extensions that
// Japanese Windows adds (NEC and IBM rows), as the patcher's users write it.

// Whether a byte begins a two-byte character; the byte after it is then a
// trail byte, never a character of its own, whatever its value.
bool IsShiftJisLeadByte(unsigned char byte);

// Shift_JIS text as UTF-8. A byte that begins no character, such as a lead
// byte whose pair is no character, becomes the text \xNN (its hex value) and
// the next byte is read afresh: nothing is dropped.
std::string ShiftJisToUtf8(std::string_view text);

// The same, all or nothing: false when a byte begins no character.
bool ShiftJisToUtf8(std::string_view text, std::string& utf8);

// UTF-8 text as Shift_JIS, all or nothing: false when the text is not UTF-8
// or holds a character that code page 932 lacks.
bool Utf8ToShiftJis(std::string_view text, std::string& shiftJis);

// UTF-8 text as Shift_JIS for showing: a character that code page 932 lacks
// becomes \u{X} (its code point in hex), a byte that is not UTF-8 \xNN.
std::string Utf8ToShiftJisLenient(std::string_view text);

}  // namespace kresp
