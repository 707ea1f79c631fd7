#include "check_script.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "diagnosis.h"
#include "digests.h"
#include "edit_distance.h"
#include "inline_data.h"
#include "ips.h"
#include "keywords.h"
#include "line_reader.h"
#include "messages.h"
#include "name_lookup.h"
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
  std::string key;  // the script's file, as Level::key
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
  int height;        // how many levels its own includes nest below it
  int64_t openings;  // scripts kresp opens to run it, itself included
};

// A finding shown on a few lines of a script, and how many more lines of it
// have it, with the argument of the first of those.
struct Repeats {
  const Message* text;
  int shown = 0;
  int64_t more = 0;
  std::string example;
};

// A finding is shown on this many lines of one script; further lines with
// it are summed up once its reading ends.
constexpr int kShownPerKind = 20;

// One script being read, and what its reading needs when it ends.
struct Level {
  ScriptName script;
  std::string key;  // the file's identity, or its name where the store has none
  std::unique_ptr<InputFile> file;
  std::unique_ptr<MeasuredInput> measured;
  std::unique_ptr<LineReader> reader;
  int lineNumber = 0;
  bool atLineStart = true;
  bool crFound = false, utf8Found = false;  // each reported once a script
  bool stopped = false;                     // no command can be read from it
  bool unmeasured = false;                  // not read: no plain file of a bounded size
  std::vector<Repeats> repeats;
  // For an included script: its include line, and the counts before it.
  Place includer;
  uint64_t changesBefore = 0, dataBefore = 0;
  int deepestBefore = 0;
  int64_t openedBefore = 0;
};

std::string KeyOf(InputFile& file, const std::string& name) {
  std::string identity = file.Identity();
  return identity.empty() ? "name:" + name : identity;
}

// Whether a line is the first of a script saved as UTF-16: a byte order
// mark, or ASCII text with a byte of 0 beside each character.
bool LooksLikeUtf16(std::string_view line) {
  if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) return true;
  if (line.size() < 4) return false;
  auto ascii = [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; };
  return (ascii(line[0]) && line[1] == '\0' && ascii(line[2]) && line[3] == '\0') ||
         (line[0] == '\0' && ascii(line[1]) && line[2] == '\0' && ascii(line[3]));
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Hex(int64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value > 0);
  return text;
}

// The word of a line that begins at start: up to the next white space.
std::string_view WordAt(const char* start) {
  const char* end = start;
  while (*end != '\0' && !IsScanSpace(*end)) ++end;
  return {start, static_cast<size_t>(end - start)};
}

// Whether kresp refuses these numbers of a command whatever the target:
// negative where the command takes none (-1 as a size meaning "all").
bool NegativeRefused(Keyword keyword, const int32_t* values) {
  switch (keyword) {
    case Keyword::kInsert: return values[0] < 0 || values[1] < 0;
    case Keyword::kWriteO:
    case Keyword::kWriteI: return values[0] < 0 || values[1] < -1;
    case Keyword::kCopy: return values[0] < 0 || values[1] < 0 || values[2] < 0;
    case Keyword::kExor:
    case Keyword::kRevbit: return values[0] < 0 && values[1] > 0;
    default: return false;
  }
}

class Checker {
 public:
  Checker(Console& console, FileSystem& files)
      : console_(console), files_(files), scratch_(silent_, files) {}

  int Check(const char* path) {
    std::unique_ptr<InputFile> file = files_.Open(path, PathSource::kCommandLine);
    if (!file) {
      Refuse(console_, msg::kMakeCannotOpenContext, path, msg::kMakeCannotOpen,
             TextKind::kCommandLine);
    }
    const int64_t length = file->Length();
    if (length < 0 || length > kMaxScriptBytes) RefuseNotPlain(path);
    auto top = std::make_unique<Level>();
    top->script = {path, TextKind::kCommandLine, PathSource::kCommandLine};
    top->key = KeyOf(*file, path);
    top->file = std::move(file);
    Begin(*top, length);
    levels_.push_back(std::move(top));
    auto line = std::make_unique<char[]>(kLinePieceBytes + 1);
    while (!levels_.empty()) {
      Level& level = *levels_.back();
      const size_t count = level.stopped ? 0 : level.reader->ReadLine(line.get());
      if (count == 0) {
        End();
      } else {
        CheckPiece(level, line.get(), count);
      }
    }
    // A block may end in another script than the one it began in, so only
    // the end of the whole run tells that it never ended.
    if (block_ != BlockKind::kNone) Report(opener_, msg::kCheckBlockNotEnded);
    CompareWithHeader();
    if (findings_ == 0) {
      Print(console_, msg::kCheckClean);
    } else {
      Print(console_, msg::kCheckFound, std::to_string(findings_));
    }
    return findings_;
  }

 private:
  [[noreturn]] void RefuseNotPlain(const char* path) {
    Refuse(console_, msg::kMakeCannotReadContext, path, msg::kCheckNotPlain,
           TextKind::kCommandLine);
  }

  // Reads the level's script no further than the length it measured, so
  // that a device that reads on without end, or a file that grows, ends the
  // check.
  static void Begin(Level& level, int64_t length) {
    level.measured = std::make_unique<MeasuredInput>(*level.file, length);
    level.reader = std::make_unique<LineReader>(*level.measured);
  }

  // The innermost script has been read: sums up its repeated findings, and
  // leaves what it did for its later includes.
  void End() {
    std::unique_ptr<Level> level = std::move(levels_.back());
    for (const Repeats& repeats : level->repeats) {
      if (repeats.more == 0) continue;
      reportedPiece_ = 0;
      Print(console_, msg::kCheckPlace, level->script.path, level->script.kind);
      Print(console_, msg::kCheckMoreLines, std::to_string(repeats.more));
      Print(console_, *repeats.text, repeats.example);
    }
    const bool plain = !level->unmeasured && !level->measured->Longer();
    if (levels_.size() == 1) {
      if (!plain) RefuseNotPlain(level->script.path.c_str());
      levels_.pop_back();
      return;
    }
    levels_.pop_back();
    const int depth = static_cast<int>(levels_.size());
    checked_[level->key] = {blockChanges_ != level->changesBefore,
                            dataEvents_ != level->dataBefore,
                            block_,
                            opener_,
                            deepest_ - depth,
                            opened_ - level->openedBefore};
    deepest_ = std::max(deepest_, level->deepestBefore);
    if (!plain) Report(level->includer, msg::kCheckIncludeNotPlain, level->script.path);
  }

  // Checks one line piece of the innermost script, as kresp reads it.
  void CheckPiece(Level& level, char* line, size_t count) {
    const bool ended = line[count - 1] == '\n';
    if (ended) line[--count] = '\0';
    // kresp reads a line up to its first NUL byte.
    const size_t shown = std::strlen(line);
    const std::string_view bytes(line, count);
    if (level.atLineStart) ++level.lineNumber;
    const Place place{level.script, level.key, level.lineNumber, std::string(line, shown),
                      ++pieces_};
    if (level.lineNumber == 1 && level.atLineStart && LooksLikeUtf16(bytes)) {
      // Every character's byte of 0 hides the rest of its line from kresp.
      level.stopped = true;
      return Report(place, msg::kCheckUtf16);
    }
    if (!level.atLineStart) Report(place, msg::kCheckLongLine, std::to_string(kLinePieceBytes));
    if (!level.utf8Found && level.lineNumber == 1 && level.atLineStart &&
        bytes.starts_with("\xEF\xBB\xBF")) {
      Report(place, msg::kCheckUtf8Bom);
      level.utf8Found = true;
    } else if (!level.utf8Found && LooksLikeUtf8(bytes)) {
      Report(place, msg::kCheckUtf8);
      level.utf8Found = true;
    }
    if (shown < count) Report(place, msg::kCheckNulByte);
    if (!level.crFound && bytes.find('\r') != std::string_view::npos) {
      Report(place, msg::kCheckCrLineEnd);
      level.crFound = true;
    }
    level.atLineStart = ended;
    NoteHeaderLine(place.raw);
    NormalizeLine(line);
    CheckLine(place, line);
  }

  // The header lines that kresp-make writes above the commands (in either
  // language), whose values the identity lines repeat.
  void NoteHeaderLine(std::string_view raw) {
    auto value = [&](const Message& format, std::string_view& found) {
      for (const Language language : {Language::kJapanese, Language::kEnglish}) {
        const std::string_view text = format.In(language);
        const size_t at = text.find("%s");
        const std::string_view before = text.substr(0, at), after = text.substr(at + 2);
        if (raw.size() > before.size() + after.size() && raw.starts_with(before) &&
            raw.ends_with(after)) {
          found = raw.substr(before.size(), raw.size() - before.size() - after.size());
          return true;
        }
      }
      return false;
    };
    std::string_view found;
    if (value(msg::kScriptOriginal, found)) {
      headerRole_ = 0;
    } else if (value(msg::kScriptModified, found)) {
      headerRole_ = 1;
    } else if (headerRole_ >= 0) {
      const Message* fields[] = {&msg::kScriptSize, &msg::kScriptCrc32, &msg::kScriptSha1,
                                 &msg::kScriptHeaderlessCrc32, &msg::kScriptHeaderlessSha1};
      for (size_t i = 0; i < std::size(fields); ++i) {
        if (value(*fields[i], found)) headerValues_[headerRole_][i] = found;
      }
    }
  }

  // Reads an identity line and compares it with the lines before it: one
  // line of each kind for ORIGINAL and MODIFIED, an \id_accept or
  // \id_release line like no other, and the headerless values 16 bytes
  // shorter.
  void CheckIdentity(const Place& place, Keyword keyword) {
    std::string_view rest = place.raw;
    while (!rest.empty() && IsBlankOrTab(rest.front())) rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.size(), Stem(EntryOf(keyword)).size()));
    const bool headerless =
        keyword == Keyword::kIdOriginalHeaderless || keyword == Keyword::kIdModifiedHeaderless;
    IdentityLine line{place, keyword, headerless, {}, {}};
    if (!ParseIdentityArgs(rest, !headerless, line.identity, line.name)) {
      return Report(place, headerless ? msg::kCheckIdentityHeaderlessMalformed
                                      : msg::kCheckIdentityMalformed);
    }
    const bool single = keyword != Keyword::kIdAccept && keyword != Keyword::kIdRelease;
    for (const IdentityLine& earlier : identities_) {
      const std::string_view earlierStem = Stem(EntryOf(earlier.keyword));
      if (single && earlier.keyword == keyword) {
        Report(place, msg::kCheckIdentityRepeated, earlierStem);
      } else if ((!single || !SameRole(earlier.keyword, earlier.keyword)) &&
                 earlier.headerless == headerless && earlier.identity.Same(line.identity)) {
        // ORIGINAL and MODIFIED may be equal; another accepted image or an
        // earlier release may be neither.
        Report(place, msg::kCheckIdentitySame, earlierStem);
      } else if (earlier.headerless != headerless && SameRole(earlier.keyword, keyword) &&
                 (headerless ? earlier.identity.size : line.identity.size) !=
                     (headerless ? line.identity.size : earlier.identity.size) + 16) {
        Report(place, msg::kCheckIdentityHeaderSize, earlierStem);
      }
    }
    identities_.push_back(std::move(line));
  }

  static bool SameRole(Keyword a, Keyword b) {
    auto role = [](Keyword k) {
      return k == Keyword::kIdOriginal || k == Keyword::kIdOriginalHeaderless   ? 0
             : k == Keyword::kIdModified || k == Keyword::kIdModifiedHeaderless ? 1
                                                                                : 2;
    };
    return role(a) == role(b) && role(a) < 2;
  }

  // Compares each identity line of ORIGINAL and MODIFIED with the values
  // that the header lines above the commands give for that file.
  void CompareWithHeader() {
    for (const IdentityLine& line : identities_) {
      const int role =
          line.keyword == Keyword::kIdOriginal || line.keyword == Keyword::kIdOriginalHeaderless ? 0
          : line.keyword == Keyword::kIdModified || line.keyword == Keyword::kIdModifiedHeaderless
              ? 1
              : -1;
      if (role < 0) continue;
      const std::optional<std::string>* values = headerValues_[role];
      const std::string sha1 = HexBytes(line.identity.sha1->data(), line.identity.sha1->size());
      const std::optional<std::string>& crc = values[line.headerless ? 3 : 1];
      const std::optional<std::string>& digest = values[line.headerless ? 4 : 2];
      const bool sizeDiffers =
          !line.headerless && values[0] && *values[0] != std::to_string(line.identity.size);
      if (sizeDiffers || (crc && *crc != Crc32Hex(line.identity.crc32)) ||
          (digest && *digest != sha1)) {
        Report(line.place, msg::kCheckIdentityHeaderDiffers);
      }
    }
  }

  void CheckLine(const Place& place, const char* line) {
    CommandLine command;
    if (MatchKeyword(line, command)) return CheckCommand(place, command);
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

  // Reads a command as its row of the keyword table says (its operand, its
  // numbers, its part in data blocks), then checks what only some commands
  // do with their arguments.
  void CheckCommand(const Place& place, const CommandLine& command) {
    const KeywordEntry& entry = EntryOf(command.keyword);
    const char* p = command.args;
    std::unique_ptr<InputFile> file;
    int64_t fileLength = -1;
    switch (entry.operand) {
      case Operand::kNone:
      case Operand::kText: break;
      case Operand::kHexDigits: CheckHexLine(place, p); break;
      case Operand::kScriptName: return Include(place, p);
      case Operand::kFileName:
        file = CheckFileName(place, command.keyword, p);
        if (file) fileLength = CheckDataFile(place, p, *file);
        break;
      case Operand::kFileWord: {
        // Normalization leaves a word after the keyword's blank.
        std::string_view word;
        ScanWord(p, word);
        const std::string name(word);
        file = CheckFileName(place, command.keyword, name);
        if (file) fileLength = CheckDataFile(place, name, *file);
        break;
      }
    }
    std::array<int32_t, 4> values{};
    const bool read = CheckNumbers(place, p, entry.numbers, values.data());
    if (read && NegativeRefused(command.keyword, values.data())) {
      Report(place, msg::kCheckNegative);
    }
    switch (entry.block) {
      case BlockRole::kNone: break;
      case BlockRole::kOpensIps: OpenBlock(place, BlockKind::kIps, -1); break;
      case BlockRole::kOpensWrite:
        OpenBlock(place, BlockKind::kWrite, read ? values[1] : -1);
        break;
      case BlockRole::kCloses: CloseBlock(place); break;
    }
    switch (command.keyword) {
      case Keyword::kData:
        ++dataEvents_;
        dataUnknown_ = false;
        DoData(scratch_.data);
        break;
      case Keyword::kHashPre:
      case Keyword::kHashRes:
        if (read && static_cast<uint32_t>(values[0]) > 0xFFFFFFu) {
          Report(place, msg::kCheckHashTooWide);
        }
        break;
      case Keyword::kIdOriginal:
      case Keyword::kIdOriginalHeaderless:
      case Keyword::kIdModified:
      case Keyword::kIdModifiedHeaderless:
      case Keyword::kIdAccept:
      case Keyword::kIdRelease: CheckIdentity(place, command.keyword); break;
      case Keyword::kWriteO:
        if (read && fileLength > 0 && values[1] != -1 && values[1] > fileLength) {
          Report(place, msg::kCheckWriteOSizeTooLarge, Hex(fileLength));
        }
        break;
      default: break;
    }
  }

  // Reads count numbers as kresp does, into values, and reports what kresp
  // would stop at (a number missing or not readable as hex), or read
  // otherwise than written (a number that runs into other characters, or is
  // wider than 32 bits, whose upper digits kresp drops). False when kresp
  // stops.
  bool CheckNumbers(const Place& place, const char* p, int count, int32_t* values) {
    const char* word = p;  // the word the number at p stands in
    bool inWord = false;   // whether the last number ended inside its word
    for (int i = 0; i < count; ++i) {
      if (!inWord) {
        while (IsScanSpace(*p)) ++p;
        word = p;
      }
      if (*p == '\0') {
        Report(place, msg::kCheckNumbersMissing, std::to_string(count));
        return false;
      }
      const char* start = p;
      if (!ScanHex(p, values[i])) {
        Report(place, msg::kCheckNumberUnreadable, WordAt(word));
        return false;
      }
      const char* digits = start + (*start == '+' || *start == '-' ? 1 : 0);
      if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') && HexDigit(digits[2]) >= 0) {
        digits += 2;
      }
      while (*digits == '0' && digits + 1 < p) ++digits;
      if (p - digits > 8) {
        Report(place, msg::kCheckNumberTooWide,
               std::string_view(start, static_cast<size_t>(p - start)));
      }
      const bool cut = *p != '\0' && !IsScanSpace(*p);
      if (inWord && !cut) Report(place, msg::kCheckNumberCut, WordAt(word));
      inWord = cut;
    }
    if (inWord) Report(place, msg::kCheckNumberCut, WordAt(word));
    return true;
  }

  // Puts the line through the core's own reader of hex data and compares
  // what it collects with the pairs of digits the line shows.
  void CheckHexLine(const Place& place, const char* args) {
    ++dataEvents_;
    DataBuffer& data = scratch_.data;
    const int32_t before = data.length;
    try {
      DoHexLine(scratch_, args);
    } catch (const PatchError& error) {
      if (IsOutOfMemory(error)) throw;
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

  // A block announced while another is open does not end that one: kresp
  // keeps its data and carries out both as the block announced last.
  void OpenBlock(const Place& place, BlockKind kind, int32_t writeSize) {
    if (block_ != BlockKind::kNone) Report(place, msg::kCheckBlockAlreadyOpen);
    ++blockChanges_;
    block_ = kind;
    writeSize_ = writeSize;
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
    } else if (block_ == BlockKind::kWrite && !dataUnknown_ && writeSize_ > data.length) {
      Report(place, msg::kCheckWriteISizeTooLarge, Hex(data.length));
    }
    DoData(scratch_.data);
    block_ = BlockKind::kNone;
    dataUnknown_ = false;
  }

  // Opens the named file where kresp looks for it, and reports what makes
  // the name doubtful: capitals that kresp lowers, a folder outside the
  // script's, a backslash between folders, bytes that are no ASCII, and a
  // name not found there. nullptr when it is not found.
  std::unique_ptr<InputFile> CheckFileName(const Place& place, Keyword keyword,
                                           const std::string& name) {
    if (HasCapitals(RawName(place.raw, keyword))) {
      Report(place, msg::kCheckNameLowered, name);
    }
    if (LeavesFolder(name)) Report(place, msg::kCheckNameNotBeside, name);
    if (HasFolderBackslash(name)) Report(place, msg::kCheckNameBackslash, name);
    if (!IsAscii(name)) Report(place, msg::kCheckNameNotAscii, name);
    if (std::unique_ptr<InputFile> file = files_.Open(name.c_str(), PathSource::kScript)) {
      return file;
    }
    const std::string folder = place.script.path.substr(0, FolderLength(place.script.path));
    if (!folder.empty() && files_.Open((folder + name).c_str(), place.script.source)) {
      Report(place, msg::kCheckNameBesideScript, name);
    } else {
      Report(place, msg::kCheckNameMissing, name);
    }
    return nullptr;
  }

  // Reports a data file that kresp cannot read whole: one of no bytes, or
  // no plain file (a folder, a pipe, a device). Its length, or -1.
  int64_t CheckDataFile(const Place& place, const std::string& name, InputFile& file) {
    const int64_t length = file.Length();
    uint8_t first = 0;
    if (length == 0) {
      Report(place, msg::kCheckDataEmpty, name);
    } else if (length < 0 || file.Read(&first, 1) != 1) {
      Report(place, msg::kCheckDataNotPlain, name);
      return -1;
    }
    return length;
  }

  // The file name of a command line as written: after the keyword and its
  // blanks, the rest of the line, or its first word for \write_o.
  static std::string_view RawName(std::string_view raw, Keyword keyword) {
    const KeywordEntry& entry = EntryOf(keyword);
    raw.remove_prefix(std::min(raw.size(), Stem(entry).size()));
    while (!raw.empty() && IsBlankOrTab(raw.front())) raw.remove_prefix(1);
    if (entry.operand == Operand::kFileWord) {
      raw = raw.substr(0, std::find_if(raw.begin(), raw.end(), IsBlankOrTab) - raw.begin());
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

  void Include(const Place& place, const char* name) {
    std::unique_ptr<InputFile> file = CheckFileName(place, Keyword::kInclude, name);
    if (!file) return;
    const std::string key = KeyOf(*file, name);
    // By the file, not its name: kresp runs a file again under any spelling.
    if (std::any_of(levels_.begin(), levels_.end(),
                    [&](const std::unique_ptr<Level>& level) { return level->key == key; })) {
      return Report(place, msg::kCheckIncludeLoop, name);
    }
    const int depth = static_cast<int>(levels_.size()) - 1;
    if (depth + 1 > kMaxIncludeDepth) {
      return Report(place, msg::kCheckIncludeTooDeep, std::to_string(kMaxIncludeDepth));
    }
    if (const auto found = checked_.find(key); found != checked_.end()) {
      return IncludeAgain(place, found->second, depth);
    }
    auto level = std::make_unique<Level>();
    level->script = {name, TextKind::kShiftJis, PathSource::kScript};
    level->key = key;
    level->includer = place;
    level->changesBefore = blockChanges_;
    level->dataBefore = dataEvents_;
    level->deepestBefore = deepest_;
    level->openedBefore = opened_;
    deepest_ = depth + 1;
    CountOpenings(place, 1);
    const int64_t length = file->Length();
    level->file = std::move(file);
    level->unmeasured = length < 0 || length > kMaxScriptBytes;
    level->stopped = level->unmeasured;
    Begin(*level, level->unmeasured ? 0 : length);
    levels_.push_back(std::move(level));
  }

  // A script included again is not read again: its findings were shown once,
  // and reading it anew would double the time with every level of scripts
  // that each include the next twice. What it does to blocks, nesting and
  // the count of scripts kresp opens still counts.
  void IncludeAgain(const Place& place, const Summary& summary, int depth) {
    const int deepest = depth + 1 + summary.height;
    if (deepest > kMaxIncludeDepth) {
      Report(place, msg::kCheckIncludeTooDeep, std::to_string(kMaxIncludeDepth));
    }
    deepest_ = std::max(deepest_, deepest);
    CountOpenings(place, summary.openings);
    if (summary.changesBlock) {
      block_ = summary.block;
      opener_ = summary.opener;
    }
    // Its data lines are not collected again: the inline block that they
    // feed cannot be judged.
    if (summary.changesBlock || summary.feedsData) dataUnknown_ = true;
  }

  // Adds the scripts an include line makes kresp open, and reports the line
  // at which they first pass the run's budget.
  void CountOpenings(const Place& place, int64_t count) {
    opened_ = std::min(opened_ + count, kOpeningsCap);
    if (!tooMany_ && opened_ > kMaxScriptOpenings) {
      tooMany_ = true;
      Report(place, msg::kCheckIncludeTooMany, std::to_string(kMaxScriptOpenings));
    }
  }

  // Counts a finding, and prints it unless its script has shown it on
  // kShownPerKind lines already.
  void Report(const Place& place, const Message& text, std::string_view arg = {}) {
    ++findings_;
    if (!levels_.empty() && levels_.back()->key == place.key) {
      std::vector<Repeats>& kinds = levels_.back()->repeats;
      auto kind = std::find_if(kinds.begin(), kinds.end(),
                               [&](const Repeats& r) { return r.text == &text; });
      if (kind == kinds.end()) kind = kinds.insert(kinds.end(), Repeats{&text, 0, 0, {}});
      if (kind->shown == kShownPerKind) {
        if (kind->more++ == 0) kind->example = arg;
        return;
      }
      ++kind->shown;
    }
    Show(place, text, arg);
  }

  // Prints a finding; the place first, once for all findings on one piece.
  void Show(const Place& place, const Message& text, std::string_view arg) {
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

  // Far past the budget, so that counting never overflows.
  static constexpr int64_t kOpeningsCap = int64_t{1} << 60;

  Console& console_;
  FileSystem& files_;
  SilentConsole silent_;
  Run scratch_;  // collects data lines with the core's own reader
  int findings_ = 0;
  uint64_t pieces_ = 0;
  uint64_t reportedPiece_ = 0;
  std::vector<std::unique_ptr<Level>> levels_;  // the scripts being read, outermost first
  std::map<std::string, Summary> checked_;      // every included script read, by its key
  int deepest_ = 0;                             // the deepest nesting reached
  int64_t opened_ = 1;                          // scripts kresp opens, the top-level one too
  bool tooMany_ = false;
  BlockKind block_ = BlockKind::kNone;
  Place opener_;               // the line that announced the open block
  int32_t writeSize_ = -1;     // the size that the open \write_i block gives
  uint64_t blockChanges_ = 0;  // \ips_i, \write_i and \eod lines read so far
  uint64_t dataEvents_ = 0;    // data lines and \data lines read so far
  bool dataUnknown_ = false;   // whether the open block holds data not collected
  struct IdentityLine {
    Place place;
    Keyword keyword;
    bool headerless;
    FileIdentity identity;
    std::string name;
  };
  std::vector<IdentityLine> identities_;
  // The header lines' values for ORIGINAL (0) and MODIFIED (1): size, CRC32,
  // SHA-1, then CRC32 and SHA-1 without the iNES header.
  int headerRole_ = -1;
  std::optional<std::string> headerValues_[2][5];
};

}  // namespace

int CheckScript(Console& console, FileSystem& files, const char* scriptPath) {
  return Checker(console, files).Check(scriptPath);
}

}  // namespace kresp
