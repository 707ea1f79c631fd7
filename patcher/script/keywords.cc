#include "keywords.h"

#include <cstring>

namespace kresp {

bool MatchKeyword(const char* line, CommandLine& command) {
  // Every keyword begins with a backslash; anything else is free text.
  if (line[0] != '\\') return false;
  for (const KeywordEntry& entry : kKeywords) {
    // The line's NUL differs from every keyword byte, so a short line stops
    // the comparison.
    if (std::strncmp(line, entry.text.data(), entry.text.size()) == 0) {
      command = {entry.keyword, line + entry.text.size()};
      return true;
    }
  }
  return false;
}

}  // namespace kresp
