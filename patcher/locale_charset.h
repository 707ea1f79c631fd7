#pragma once

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG, as the C library
// reads them) writes text in UTF-8, as a terminal then shows it and as new
// file names are then spelt. Asked on POSIX only; the process's own locale
// stays "C".
bool LocaleIsUtf8();
