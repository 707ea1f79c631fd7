#pragma once

#include <string_view>

namespace kresp {

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG, as the C library
// reads them) writes text in UTF-8, as a terminal then shows it, as logs in
// it are read and as new file names are then spelt. Asked on POSIX only; the process's own locale
// stays "C". A locale that the system lacks counts by its name's codeset,
// as the terminal it names shows that encoding all the same.
bool LocaleIsUtf8();

// The name of the user's locale for messages: LC_ALL, LC_MESSAGES or LANG,
// the first that is set and not empty, or "" when none is.
std::string_view MessagesLocale();

}  // namespace kresp
