#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kresp {

// Every command of the script language, \include and \version included, in
// the order of the keyword table below.
enum class Keyword {
  kDataLine,  // "\\": hex digits for the data buffer
  kInclude,
  kVersion,
  kHashPre,
  kHashRes,
  kIpsO,
  kBpsO,
  kUpsO,
  kXdeltaO,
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
  kIdOriginal,
  kIdOriginalHeaderless,
  kIdModified,
  kIdModifiedHeaderless,
  kIdAccept,
  kIdRelease,
};

// What a command reads after its keyword, before its numbers.
enum class Operand {
  kNone,        // nothing; the rest of the line only shows in a refusal
  kText,        // the rest of the line as text, printed or ignored
  kHexDigits,   // the rest of the line as pairs of hex digits
  kScriptName,  // the rest of the line names a script to run
  kFileName,    // the rest of the line names a file to read
  kFileWord,    // the first word names a file to read; the numbers follow it
};

// What a command does to the inline data block.
enum class BlockRole { kNone, kOpensIps, kOpensWrite, kCloses };

// One command as a script spells it: everything but its handler, which the
// run layer's table holds, row for row.
struct KeywordEntry {
  std::string_view text;  // as it must begin a normalized line
  Keyword keyword;
  Operand operand = Operand::kNone;
  int numbers = 0;  // hex numbers read after the operand
  BlockRole block = BlockRole::kNone;
};

// The keywords as a line must begin with them. Most end with a blank, which
// is compared too, so that a keyword written alone (its trailing blank cut by
// normalization) or run into its first argument is free text; "\\", \ips_i
// and \eod end without one and match whatever follows them. No two keywords
// agree over their compared bytes, so the order changes nothing but speed:
// data lines, by far the most common, go first.
inline constexpr auto kKeywords = std::to_array<KeywordEntry>({
    {"\\\\", Keyword::kDataLine, Operand::kHexDigits},
    {"\\include ", Keyword::kInclude, Operand::kScriptName},
    {"\\version ", Keyword::kVersion, Operand::kText},
    {"\\hash_pre ", Keyword::kHashPre, Operand::kNone, 1},
    {"\\hash_res ", Keyword::kHashRes, Operand::kNone, 1},
    {"\\ips_o ", Keyword::kIpsO, Operand::kFileName},
    {"\\bps_o ", Keyword::kBpsO, Operand::kFileName},
    {"\\ups_o ", Keyword::kUpsO, Operand::kFileName},
    {"\\xdelta_o ", Keyword::kXdeltaO, Operand::kFileName},
    {"\\insert ", Keyword::kInsert, Operand::kNone, 3},
    {"\\write_o ", Keyword::kWriteO, Operand::kFileWord, 2},
    {"\\copy ", Keyword::kCopy, Operand::kNone, 3},
    {"\\exor ", Keyword::kExor, Operand::kNone, 2},
    {"\\revbit ", Keyword::kRevbit, Operand::kNone, 2},
    {"\\comment ", Keyword::kComment, Operand::kText},
    {"\\ips_i", Keyword::kIpsI, Operand::kNone, 0, BlockRole::kOpensIps},
    {"\\write_i ", Keyword::kWriteI, Operand::kNone, 2, BlockRole::kOpensWrite},
    {"\\data ", Keyword::kData, Operand::kText},
    {"\\eod", Keyword::kEod, Operand::kNone, 0, BlockRole::kCloses},
    // Identity lines: what a file is in lists of known dumps. They change
    // nothing; a mismatch is explained with them.
    {"\\id_original ", Keyword::kIdOriginal, Operand::kText},
    {"\\id_original_headerless ", Keyword::kIdOriginalHeaderless, Operand::kText},
    {"\\id_modified ", Keyword::kIdModified, Operand::kText},
    {"\\id_modified_headerless ", Keyword::kIdModifiedHeaderless, Operand::kText},
    {"\\id_accept ", Keyword::kIdAccept, Operand::kText},
    {"\\id_release ", Keyword::kIdRelease, Operand::kText},
});

inline constexpr size_t kKeywordCount = kKeywords.size();

// Row i describes the keyword of value i, so that a keyword finds its row,
// and the run layer its handler, by its value.
static_assert([] {
  for (size_t i = 0; i < kKeywordCount; ++i) {
    if (kKeywords[i].keyword != static_cast<Keyword>(i)) return false;
  }
  return true;
}());

inline std::span<const KeywordEntry> Keywords() { return kKeywords; }

inline const KeywordEntry& EntryOf(Keyword keyword) {
  return kKeywords[static_cast<size_t>(keyword)];
}

struct CommandLine {
  Keyword keyword;
  const char* args;  // the rest of the line after the keyword's text
};

// Finds the keyword a normalized line begins with. Lines that begin with
// none are free text: false.
bool MatchKeyword(const char* line, CommandLine& command);

}  // namespace kresp
