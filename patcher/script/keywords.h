#pragma once

#include <span>
#include <string_view>

namespace kresp {

// Every command of the script language, \include and \version included.
enum class Keyword {
  kDataLine,  // "\\": hex digits for the data buffer
  kInclude,
  kVersion,
  kHashPre,
  kHashRes,
  kIpsO,
  kInsert,
  kWriteO,
  kCopy,
  kExor,
  kRevbit,
  kComment,
  kIpsI,
  kWriteI,
  kData,
  kEod,
};

struct KeywordEntry {
  std::string_view text;  // as it must begin a normalized line
  Keyword keyword;
};

// The keywords as a line must begin with them. Most end with a blank, which
// is compared too, so that a keyword written alone (its trailing blank cut by
// normalization) or run into its first argument is free text; "\\", \ips_i
// and \eod end without one and match whatever follows them.
std::span<const KeywordEntry> Keywords();

struct CommandLine {
  Keyword keyword;
  const char* args;  // the rest of the line after the keyword's text
};

// Finds the keyword a normalized line begins with. Lines that begin with
// none are free text: false.
bool MatchKeyword(const char* line, CommandLine& command);

}  // namespace kresp
