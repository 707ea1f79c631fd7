#include "check_script.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "inline_data.h"
#include "ips.h"
#include "keywords.h"
#include "line_reader.h"
#include "messages.h"
#include "patch_error.h"
#include "run_state.h"
#include "script_runner.h"

namespace {

// A script as kresp opens it.
struct ScriptName {
  std::string path;
  TextKind kind;
  PathSource source;
};

// One line piece as kresp reads it, for the report.
struct Place {
  ScriptName script;
  int lineNumber;
  std::string raw;  // as written, without its line feed
  uint64_t id;      // the piece's number within the whole check
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsLookAlike(char a, char b) {
  auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('0', 'o') || pair('1', 'l') || pair('1', 'i') || pair('l', 'i');
}

// The edit distance between a word and a keyword in half steps: inserting,
// deleting, replacing or swapping two neighbours costs 2, replacing a
// character by one that looks like it (0 for o) costs 1.
int Distance(std::string_view a, std::string_view b) {
  const size_t columns = b.size() + 1;
  std::vector<int> d((a.size() + 1) * columns);
  auto at = [&](size_t i, size_t j) -> int& { return d[i * columns + j]; };
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = static_cast<int>(2 * i);
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = static_cast<int>(2 * j);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const int replace = a[i - 1] == b[j - 1] ? 0 : IsLookAlike(a[i - 1], b[j - 1]) ? 1 : 2;
      int best = std::min({at(i - 1, j) + 2, at(i, j - 1) + 2, at(i - 1, j - 1) + replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, at(i - 2, j - 2) + 2);
      }
      at(i, j) = best;
    }
  }
  return at(a.size(), b.size());
}

// A keyword's text without the blank that ends most of them.
std::string_view Stem(const KeywordEntry& entry) {
  std::string_view text = entry.text;
  if (text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The keyword that a word most likely misspells, or an empty view when none
// is within two edits and a third of its length.
std::string_view LikelyKeyword(std::string_view word) {
  std::string_view best;
  int bestDistance = 0;
  for (const KeywordEntry& entry : Keywords()) {
    const std::string_view stem = Stem(entry);
    const int limit = 2 * std::clamp(static_cast<int>(stem.size()) / 3, 1, 2);
    const int distance = Distance(word, stem);
    if (distance <= limit && (best.empty() || distance < bestDistance)) {
      best = stem;
      bestDistance = distance;
    }
  }
  return best;
}

std::string HexBytes(const uint8_t* bytes, int32_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The folder part of a path, with its separator, or an empty string.
std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

class Checker {
 public:
  Checker(Console& console, FileSystem& files)
      : console_(console), files_(files), scratch_(silent_, files) {}

  int Check(const char* path) {
    const ScriptName top{path, TextKind::kCommandLine, PathSource::kCommandLine};
    std::unique_ptr<InputFile> file = files_.Open(path, top.source);
    if (!file) {
      Refuse(console_, msg::kMakeCannotOpenContext, path, msg::kMakeCannotOpen,
             TextKind::kCommandLine);
    }
    ReadScript(top, *file, 0);
    // A block may end in another script than the one it began in, so only
    // the end of the whole run tells that it never ended.
    if (block_ != BlockKind::kNone) Report(opener_, msg::kCheckBlockNotEnded);
    if (findings_ == 0) {
      Print(console_, msg::kCheckClean);
    } else {
      Print(console_, msg::kCheckFound, std::to_string(findings_));
    }
    return findings_;
  }

 private:
  void ReadScript(const ScriptName& script, InputFile& file, int depth) {
    including_.push_back(script.path);
    auto reader = std::make_unique<LineReader>(file);
    char line[kLinePieceBytes + 1];
    int lineNumber = 0;
    bool atLineStart = true;
    while (reader->ReadLine(line)) {
      size_t length = std::strlen(line);
      const bool ended = length > 0 && line[length - 1] == '\n';
      if (ended) line[--length] = '\0';
      if (atLineStart) ++lineNumber;
      const Place place{script, lineNumber, std::string(line, length), ++pieces_};
      if (!atLineStart) Report(place, msg::kCheckLongLine, std::to_string(kLinePieceBytes));
      atLineStart = ended;
      NormalizeLine(line);
      CheckLine(place, line, depth);
    }
    including_.pop_back();
  }

  void CheckLine(const Place& place, const char* line, int depth) {
    CommandLine command;
    if (MatchKeyword(line, command)) return CheckCommand(place, command, depth);
    // Normalization leaves one blank of any indentation.
    if (line[0] == ' ' && line[1] == '\\') {
      Report(place, msg::kCheckIndented);
      if (!MatchKeyword(line + 1, command)) ReportNoCommand(place, line + 1);
      return;
    }
    if (line[0] == '\\') ReportNoCommand(place, line);
  }

  void ReportNoCommand(const Place& place, std::string_view line) {
    for (const KeywordEntry& entry : Keywords()) {
      const std::string_view stem = Stem(entry);
      if (stem.size() == entry.text.size() || line.substr(0, stem.size()) != stem) continue;
      const bool alone = line.size() == stem.size();
      return Report(place, alone ? msg::kCheckKeywordAlone : msg::kCheckKeywordRunOn, stem);
    }
    const std::string_view word = line.substr(0, line.find(' '));
    const std::string_view meant = LikelyKeyword(word);
    if (meant.empty()) return Report(place, msg::kCheckNoCommand);
    Report(place, msg::kCheckNoCommandMeant, meant);
  }

  void CheckCommand(const Place& place, const CommandLine& command, int depth) {
    const char* args = command.args;
    switch (command.keyword) {
      case Keyword::kDataLine: return CheckHexLine(place, args);
      case Keyword::kIpsI: return OpenBlock(place, BlockKind::kIps);
      case Keyword::kWriteI: return OpenBlock(place, BlockKind::kWrite);
      case Keyword::kData: return DoData(scratch_);
      case Keyword::kEod: return CloseBlock(place);
      case Keyword::kHashPre:
      case Keyword::kHashRes: return CheckHashValue(place, args);
      case Keyword::kIpsO: CheckFileName(place, command.keyword, args); return;
      case Keyword::kWriteO: {
        const char* p = args;
        std::string_view name;
        if (ScanWord(p, name)) CheckFileName(place, command.keyword, std::string(name));
        return;
      }
      case Keyword::kInclude: return Include(place, args, depth);
      default: return;
    }
  }

  // Puts the line through the core's own reader of hex data and compares
  // what it collects with the pairs of digits the line shows.
  void CheckHexLine(const Place& place, const char* args) {
    DataBuffer& data = scratch_.data;
    const int32_t before = data.length;
    try {
      DoHexLine(scratch_, args);
    } catch (const PatchError&) {
      data.length = before;
      return Report(place, msg::kCheckHexRefused);
    }
    std::string digits;
    for (const char* p = args; *p != '\0'; ++p) {
      if (HexDigit(*p) >= 0) digits += *p;
    }
    bool same =
        digits.size() % 2 == 0 && data.length - before == static_cast<int32_t>(digits.size() / 2);
    for (size_t i = 0; same && i < digits.size() / 2; ++i) {
      const int shown = HexDigit(digits[2 * i]) << 4 | HexDigit(digits[2 * i + 1]);
      same = data.bytes[before + static_cast<int32_t>(i)] == shown;
    }
    if (!same)
      Report(place, msg::kCheckHexBytes, HexBytes(data.bytes + before, data.length - before));
  }

  void OpenBlock(const Place& place, BlockKind kind) {
    block_ = kind;
    opener_ = place;
  }

  void CloseBlock(const Place& place) {
    const DataBuffer& data = scratch_.data;
    if (block_ == BlockKind::kNone) {
      Report(place, msg::kCheckEodWithoutBlock);
    } else if (block_ == BlockKind::kIps) {
      if (data.length < 5 || std::memcmp(data.bytes, "PATCH", 5) != 0) {
        Report(opener_, msg::kCheckIpsNoHeader);
      } else if (!IsWellFormedIps(data.bytes, data.length)) {
        Report(place, msg::kCheckIpsNoFooter);
      }
    }
    DoData(scratch_);
    block_ = BlockKind::kNone;
  }

  void CheckHashValue(const Place& place, const char* args) {
    const char* p = args;
    int32_t value = 0;
    if (ScanHex(p, value) && static_cast<uint32_t>(value) > 0xFFFFFFu) {
      Report(place, msg::kCheckHashTooWide);
    }
  }

  // Whether the named file can be opened where kresp looks for it; reports
  // a name whose capitals kresp lowers, and a name not found there.
  bool CheckFileName(const Place& place, Keyword keyword, const std::string& name) {
    if (HasCapitals(RawName(place.raw, keyword))) {
      Report(place, msg::kCheckNameLowered, name);
    }
    if (files_.Open(name.c_str(), PathSource::kScript)) return true;
    const std::string folder = FolderOf(place.script.path);
    if (!folder.empty() && files_.Open((folder + name).c_str(), place.script.source)) {
      Report(place, msg::kCheckNameBesideScript, name);
    } else {
      Report(place, msg::kCheckNameMissing, name);
    }
    return false;
  }

  // The file name of a command line as written: after the keyword and its
  // blanks, the rest of the line, or its first word for \write_o.
  static std::string_view RawName(std::string_view raw, Keyword keyword) {
    for (const KeywordEntry& entry : Keywords()) {
      if (entry.keyword != keyword) continue;
      raw.remove_prefix(std::min(raw.size(), Stem(entry).size()));
      while (!raw.empty() && IsBlankOrTab(raw.front())) raw.remove_prefix(1);
      if (keyword == Keyword::kWriteO) {
        raw = raw.substr(0, std::find_if(raw.begin(), raw.end(), IsBlankOrTab) - raw.begin());
      }
    }
    return raw;
  }

  // ASCII capitals, skipping the second byte of each two-byte character as
  // normalization does.
  static bool HasCapitals(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) {
        ++i;
      } else if (c >= 'A' && c <= 'Z') {
        return true;
      }
    }
    return false;
  }

  void Include(const Place& place, const char* name, int depth) {
    if (!CheckFileName(place, Keyword::kInclude, name)) return;
    if (std::find(including_.begin(), including_.end(), name) != including_.end()) {
      return Report(place, msg::kCheckIncludeLoop, name);
    }
    if (depth + 1 > kMaxIncludeDepth) {
      return Report(place, msg::kCheckIncludeTooDeep, std::to_string(kMaxIncludeDepth));
    }
    std::unique_ptr<InputFile> file = files_.Open(name, PathSource::kScript);
    if (!file) return;
    ReadScript({name, TextKind::kShiftJis, PathSource::kScript}, *file, depth + 1);
  }

  // Prints a finding; the place first, once for all findings on one piece.
  void Report(const Place& place, const char* text, std::string_view arg = {}) {
    ++findings_;
    if (place.id != reportedPiece_) {
      reportedPiece_ = place.id;
      Print(console_, msg::kCheckPlace, place.script.path, place.script.kind);
      Print(console_, msg::kCheckLineNumber, std::to_string(place.lineNumber));
      Print(console_, msg::kCheckQuote, place.raw);
    }
    Print(console_, text, arg);
  }

  Console& console_;
  FileSystem& files_;
  SilentConsole silent_;
  Run scratch_;  // collects data lines with the core's own reader
  int findings_ = 0;
  uint64_t pieces_ = 0;
  uint64_t reportedPiece_ = 0;
  std::vector<std::string> including_;  // the scripts being read, outermost first
  BlockKind block_ = BlockKind::kNone;
  Place opener_;  // the line that announced the open block
};

}  // namespace

int CheckScript(Console& console, FileSystem& files, const char* scriptPath) {
  return Checker(console, files).Check(scriptPath);
}
