#include "keywords.h"

#include <array>
#include <cstring>

namespace kresp {

namespace {

// No two keywords agree over their compared bytes, so the order changes
// nothing but speed: data lines, by far the most common, go first.
constexpr std::array<KeywordEntry, 16> kKeywords = {{
    {"\\\\", Keyword::kDataLine},
    {"\\include ", Keyword::kInclude},
    {"\\version ", Keyword::kVersion},
    {"\\hash_pre ", Keyword::kHashPre},
    {"\\hash_res ", Keyword::kHashRes},
    {"\\ips_o ", Keyword::kIpsO},
    {"\\insert ", Keyword::kInsert},
    {"\\write_o ", Keyword::kWriteO},
    {"\\copy ", Keyword::kCopy},
    {"\\exor ", Keyword::kExor},
    {"\\revbit ", Keyword::kRevbit},
    {"\\comment ", Keyword::kComment},
    {"\\ips_i", Keyword::kIpsI},
    {"\\write_i ", Keyword::kWriteI},
    {"\\data ", Keyword::kData},
    {"\\eod", Keyword::kEod},
}};

}  // namespace

std::span<const KeywordEntry> Keywords() { return kKeywords; }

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
