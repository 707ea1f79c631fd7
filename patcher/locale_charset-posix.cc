/*
 * Asks the C library for the codeset of the user's locale; a locale that cannot be loaded counts
 * as not UTF-8.
 */
#include "locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

bool LocaleIsUtf8() {
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}
