/*
 * Resolves a script's file name against the entries that a listing callback supplies.
 * FindByComponents cuts off one component with ComponentEnd, lists the folder reached so far and
 * lets MatchComponent pick an entry, whose own spelling goes into the path being built. Each
 * listing thus depends on the entries chosen before it, and the first component without a match
 * ends the pass. FindScriptFile starts with '/' as the only separator and may make a second pass
 * in which backslashes separate too.
 */
#include "name_lookup.h"

#include <algorithm>

#include "shift_jis.h"

namespace kresp {

namespace {

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Whether entry equals spelling without regard to ASCII case. In Shift_JIS
// a trail byte may look like a capital, yet it is part of its character.
bool SameIgnoringCase(std::string_view spelling, std::string_view entry, bool shiftJis) {
  if (spelling.size() != entry.size()) return false;
  for (size_t i = 0; i < spelling.size(); ++i) {
    if (shiftJis && IsShiftJisLeadByte(static_cast<unsigned char>(spelling[i])) &&
        i + 1 < spelling.size()) {
      if (spelling.compare(i, 2, entry.substr(i, 2)) != 0) return false;
      ++i;
    } else if (Folded(spelling[i]) != Folded(entry[i])) {
      return false;
    }
  }
  return true;
}

// The entry of names that component stands for, or nullptr.
const std::string* MatchComponent(std::string_view component, bool utf8Names,
                                  const std::vector<std::string>& names) {
  std::string utf8;
  // A component that reads the same in UTF-8, such as plain ASCII, needs no second spelling.
  const bool hasUtf8 = utf8Names && ShiftJisToUtf8(component, utf8) && utf8 != component;
  for (std::string_view exact : {component, std::string_view(utf8)}) {
    const auto found = std::find(names.begin(), names.end(), exact);
    if (found != names.end()) return &*found;
    if (!hasUtf8) break;
  }
  const std::string* match = nullptr;
  for (const std::string& entry : names) {
    if (SameIgnoringCase(component, entry, true) ||
        (hasUtf8 && SameIgnoringCase(utf8, entry, false))) {
      // A second match makes the component ambiguous: "readme" finds nothing beside both "Readme"
      // and "README", though an entry spelt exactly so has been returned above.
      if (match != nullptr) return nullptr;
      match = &entry;
    }
  }
  return match;
}

// Where the component that begins at start ends: at the next '/', or with
// backslashSeparates also at a backslash that is no Shift_JIS trail byte.
size_t ComponentEnd(std::string_view name, size_t start, bool backslashSeparates) {
  bool trail = false;
  for (size_t i = start; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || (backslashSeparates && !trail && c == '\\')) return i;
    // A trail byte may itself look like a lead byte, so it must not start another character: in 83
    // 83 5C the backslash separates, in 83 5C it does not.
    trail = !trail && IsShiftJisLeadByte(c);
  }
  return std::string_view::npos;
}

bool FindByComponents(std::string_view name, bool utf8Names, const ListDirectory& list,
                      bool backslashSeparates, std::string& path) {
  std::string found;
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    const size_t end = ComponentEnd(name, start, backslashSeparates);
    const std::string_view component =
        name.substr(start, end == std::string_view::npos ? end : end - start);
    // An empty component comes from a leading or doubled slash and is kept, so "/a" makes the
    // folder to list "/".
    if (component.empty() || component == "." || component == "..") {
      found += component;
    } else {
      names.clear();
      if (!list(found, names)) return false;
      const std::string* entry = MatchComponent(component, utf8Names, names);
      if (entry == nullptr) return false;
      found += *entry;
    }
    if (end == std::string_view::npos) break;
    found += '/';
    start = end + 1;
  }
  // path is set only on success, so a failed pass leaves the caller's string alone.
  path = std::move(found);
  return true;
}

}  // namespace

bool HasFolderBackslash(std::string_view name) {
  return ComponentEnd(name, 0, true) != ComponentEnd(name, 0, false);
}

bool FindScriptFile(std::string_view name, bool utf8Names, const ListDirectory& list,
                    std::string& path) {
  return FindByComponents(name, utf8Names, list, false, path) ||
         (HasFolderBackslash(name) && FindByComponents(name, utf8Names, list, true, path));
}

}  // namespace kresp
