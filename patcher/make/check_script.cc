#include "check_script.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "digests.h"
#include "edit_distance.h"
#include "inline_data.h"
#include "ips.h"
#include "keywords.h"
#include "line_reader.h"
#include "messages.h"
#include "patch_error.h"
#include "path_names.h"
#include "run_state.h"
#include "script_runner.h"
#include "shift_jis.h"
#include "utf8.h"

namespace kresp {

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
    const int distance = EditDistance(word, stem);
    if (distance <= limit && (best.empty() || distance < bestDistance)) {
      best = stem;
      bestDistance = distance;
    }
  }
  return best;
}

// Whether a line reads as UTF-8 with a character of three bytes or more, as
// Japanese text is in UTF-8. Shift_JIS text almost never does: its usual
// first bytes (0x81-0x9F) begin no UTF-8 sequence.
bool LooksLikeUtf8(std::string_view line) {
  bool wide = false;
  for (size_t at = 0; at < line.size();) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t c = 0;
    const size_t n = DecodeUtf8(line, at, c);
    if (n == 0) return false;
    wide = wide || n >= 3;
    at += n;
  }
  return wide;
}

// Whether a name from a script reaches out of the folder it is read from:
// absolute, on a drive, or with a ".." step. A Shift_JIS trail byte may be
// a backslash, and separates nothing.
bool LeavesFolder(std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\') || (name.size() >= 2 && name[1] == ':')) {
    return true;
  }
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (name.substr(start, i - start) == "..") return true;
      start = i + 1;
    } else if (IsShiftJisLeadByte(static_cast<unsigned char>(name[i]))) {
      ++i;
    }
  }
  return false;
}

// A script read no further than the length it measured, so that a device
// that reads on without end, or a file that grows, ends the check.
class MeasuredInput : public InputFile {
 public:
  MeasuredInput(InputFile& file, int64_t length) : file_(file), length_(length), left_(length) {}

  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    if (left_ == 0) {
      uint8_t probe = 0;
      if (!probed_) longer_ = file_.Read(&probe, 1) > 0;
      probed_ = true;
      return 0;
    }
    const ptrdiff_t n = file_.Read(
        buffer, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left_)));
    if (n > 0) left_ -= n;
    return n;
  }

  int64_t Length() override { return length_; }

  // Whether a byte followed the measured length.
  bool Longer() const { return longer_; }

 private:
  InputFile& file_;
  int64_t length_;
  int64_t left_;
  bool probed_ = false;
  bool longer_ = false;
};

// What checking an included script left behind, for its later includes.
struct Summary {
  bool changesBlock;  // whether it announced or ended a data block
  bool feedsData;     // whether it had data lines or \data
  BlockKind block;    // the block open at its end, and the line that opened it
  Place opener;
  int height;  // how many levels its own includes nest below it
};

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
    if (!ReadScript(top, *file, 0)) {
      Refuse(console_, msg::kMakeCannotReadContext, path, msg::kCheckNotPlain,
             TextKind::kCommandLine);
    }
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
  // Checks one script; false, with the lines read so far checked, for a
  // file that is no plain file of a bounded size.
  bool ReadScript(const ScriptName& script, InputFile& file, int depth) {
    const int64_t length = file.Length();
    if (length < 0 || length > kMaxScriptBytes) return false;
    MeasuredInput measured(file, length);
    including_.push_back(script.path);
    auto reader = std::make_unique<LineReader>(measured);
    char line[kLinePieceBytes + 1];
    int lineNumber = 0;
    bool atLineStart = true;
    bool crFound = false, utf8Found = false;  // each reported once a script
    while (size_t count = reader->ReadLine(line)) {
      const bool ended = line[count - 1] == '\n';
      if (ended) line[--count] = '\0';
      // kresp reads a line up to its first NUL byte.
      const size_t shown = std::strlen(line);
      const std::string_view bytes(line, count);
      if (atLineStart) ++lineNumber;
      const Place place{script, lineNumber, std::string(line, shown), ++pieces_};
      if (!atLineStart) Report(place, msg::kCheckLongLine, std::to_string(kLinePieceBytes));
      if (!utf8Found && lineNumber == 1 && atLineStart && bytes.starts_with("\xEF\xBB\xBF")) {
        Report(place, msg::kCheckUtf8Bom);
        utf8Found = true;
      } else if (!utf8Found && LooksLikeUtf8(bytes)) {
        Report(place, msg::kCheckUtf8);
        utf8Found = true;
      }
      if (shown < count) Report(place, msg::kCheckNulByte);
      if (!crFound && bytes.find('\r') != std::string_view::npos) {
        Report(place, msg::kCheckCrLineEnd);
        crFound = true;
      }
      atLineStart = ended;
      NormalizeLine(line);
      CheckLine(place, line, depth);
    }
    including_.pop_back();
    return !measured.Longer();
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
      case Keyword::kWriteI:
        CheckNumbers(place, args, 2);
        return OpenBlock(place, BlockKind::kWrite);
      case Keyword::kData:
        ++dataEvents_;
        dataUnknown_ = false;
        return DoData(scratch_.data);
      case Keyword::kEod: return CloseBlock(place);
      case Keyword::kHashPre:
      case Keyword::kHashRes: CheckNumbers(place, args, 1); return CheckHashValue(place, args);
      case Keyword::kInsert:
      case Keyword::kCopy: return CheckNumbers(place, args, 3);
      case Keyword::kExor:
      case Keyword::kRevbit: return CheckNumbers(place, args, 2);
      case Keyword::kIpsO: CheckFileName(place, command.keyword, args); return;
      case Keyword::kWriteO: {
        const char* p = args;
        std::string_view name;
        if (!ScanWord(p, name)) return;
        CheckFileName(place, command.keyword, std::string(name));
        return CheckNumbers(place, p, 2);
      }
      case Keyword::kInclude: return Include(place, args, depth);
      case Keyword::kVersion:
      case Keyword::kComment: return;
    }
  }

  // Reports each of the first count numbers of a command, read as kresp
  // reads them, that is wider than 32 bits: kresp keeps the low 32 alone.
  void CheckNumbers(const Place& place, const char* p, int count) {
    for (int i = 0; i < count; ++i) {
      while (IsScanSpace(*p)) ++p;
      const char* start = p;
      int32_t value = 0;
      if (!ScanHex(p, value)) return;
      const char* digits = start + (*start == '+' || *start == '-' ? 1 : 0);
      if (digits[0] == '0' && digits[1] == 'x' && HexDigit(digits[2]) >= 0) digits += 2;
      while (*digits == '0' && digits + 1 < p) ++digits;
      if (p - digits > 8) {
        Report(place, msg::kCheckNumberTooWide,
               std::string_view(start, static_cast<size_t>(p - start)));
      }
    }
  }

  // Puts the line through the core's own reader of hex data and compares
  // what it collects with the pairs of digits the line shows.
  void CheckHexLine(const Place& place, const char* args) {
    ++dataEvents_;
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
      same = data.bytes.get()[before + static_cast<int32_t>(i)] == shown;
    }
    if (!same)
      Report(place, msg::kCheckHexBytes,
             HexBytes(data.bytes.get() + before, static_cast<size_t>(data.length - before),
                      HexStyle::kSpaced));
  }

  void OpenBlock(const Place& place, BlockKind kind) {
    ++blockChanges_;
    block_ = kind;
    opener_ = place;
  }

  void CloseBlock(const Place& place) {
    ++blockChanges_;
    const DataBuffer& data = scratch_.data;
    if (block_ == BlockKind::kNone) {
      Report(place, msg::kCheckEodWithoutBlock);
    } else if (block_ == BlockKind::kIps && !dataUnknown_) {
      if (!HasIpsHeader(data.bytes.get(), data.length)) {
        Report(opener_, msg::kCheckIpsNoHeader);
      } else if (!IsWellFormedIps(data.bytes.get(), data.length)) {
        Report(place, msg::kCheckIpsNoFooter);
      }
    }
    DoData(scratch_.data);
    block_ = BlockKind::kNone;
    dataUnknown_ = false;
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
    if (LeavesFolder(name)) Report(place, msg::kCheckNameNotBeside, name);
    if (files_.Open(name.c_str(), PathSource::kScript)) return true;
    const std::string folder = place.script.path.substr(0, FolderLength(place.script.path));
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
    if (const auto found = checked_.find(name); found != checked_.end()) {
      return IncludeAgain(place, found->second, depth);
    }
    std::unique_ptr<InputFile> file = files_.Open(name, PathSource::kScript);
    if (!file) return;
    const uint64_t changesBefore = blockChanges_, dataBefore = dataEvents_;
    const int deepestBefore = deepest_;
    deepest_ = depth + 1;
    const bool plain =
        ReadScript({name, TextKind::kShiftJis, PathSource::kScript}, *file, depth + 1);
    checked_[name] = {blockChanges_ != changesBefore, dataEvents_ != dataBefore, block_, opener_,
                      deepest_ - (depth + 1)};
    deepest_ = std::max(deepest_, deepestBefore);
    if (!plain) Report(place, msg::kCheckIncludeNotPlain, name);
  }

  // A script included again is not read again: its findings were shown once,
  // and reading it anew would double the time with every level of scripts
  // that each include the next twice. What it does to blocks and nesting
  // still counts.
  void IncludeAgain(const Place& place, const Summary& summary, int depth) {
    const int deepest = depth + 1 + summary.height;
    if (deepest > kMaxIncludeDepth) {
      Report(place, msg::kCheckIncludeTooDeep, std::to_string(kMaxIncludeDepth));
    }
    deepest_ = std::max(deepest_, deepest);
    if (summary.changesBlock) {
      block_ = summary.block;
      opener_ = summary.opener;
    }
    // Its data lines are not collected again: the inline IPS block that they
    // feed cannot be judged.
    if (summary.changesBlock || summary.feedsData) dataUnknown_ = true;
  }

  // Prints a finding; the place first, once for all findings on one piece.
  void Report(const Place& place, const Message& text, std::string_view arg = {}) {
    ++findings_;
    if (place.id != reportedPiece_) {
      reportedPiece_ = place.id;
      Print(console_, msg::kCheckPlace, place.script.path, place.script.kind);
      Print(console_, msg::kCheckLineNumber, std::to_string(place.lineNumber));
      // An editor that ends lines at a lone CR shows the line up to it.
      Print(console_, msg::kCheckQuote,
            std::string_view(place.raw).substr(0, place.raw.find('\r')));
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
  std::vector<std::string> including_;      // the scripts being read, outermost first
  std::map<std::string, Summary> checked_;  // every included script read, by name
  int deepest_ = 0;                         // the deepest nesting reached
  BlockKind block_ = BlockKind::kNone;
  Place opener_;               // the line that announced the open block
  uint64_t blockChanges_ = 0;  // \ips_i, \write_i and \eod lines read so far
  uint64_t dataEvents_ = 0;    // data lines and \data lines read so far
  bool dataUnknown_ = false;   // whether the open block holds data not collected
};

}  // namespace

int CheckScript(Console& console, FileSystem& files, const char* scriptPath) {
  return Checker(console, files).Check(scriptPath);
}

}  // namespace kresp
