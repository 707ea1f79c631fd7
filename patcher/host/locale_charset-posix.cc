/*
 * Reads the user's locale from the environment without setting the process's own. LocaleIsUtf8
 * asks the C library through a temporary locale object and, when none can be made, judges by the
 * name that FirstSet finds; MessagesLocale uses the same lookup.
 */
#include "locale_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kresp {

namespace {

// The first of the variables that is set and not empty, as the C library
// reads them.
std::string_view FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // The view points into the environment's storage, so a later change to the variable may
    // invalidate it.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool NamesUtf8(std::string_view locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset(locale.substr(dot + 1));
  // "ja_JP.UTF-8@x" leaves "UTF-8"; without an '@' the whole rest is kept.
  codeset = codeset.substr(0, codeset.find('@'));
  return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

}  // namespace

bool LocaleIsUtf8() {
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return NamesUtf8(FirstSet({"LC_ALL", "LC_CTYPE", "LANG"}));
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

std::string_view MessagesLocale() { return FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"}); }

}  // namespace kresp
