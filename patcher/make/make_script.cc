#include "make_script.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "bps_encoder.h"
#include "byte_words.h"
#include "checksum.h"
#include "diagnosis.h"
#include "digests.h"
#include "image_memory.h"
#include "ips.h"
#include "ips_encoder.h"
#include "keywords.h"
#include "line_reader.h"
#include "memory_file_system.h"
#include "messages.h"
#include "patch_error.h"
#include "path_names.h"
#include "run_state.h"
#include "run_tasks.h"
#include "script_runner.h"
#include "shift_jis.h"
#include "utf8.h"

namespace kresp {

namespace {

constexpr size_t kDataLineBytes = 32;

// A \write_i block costs some 30 bytes of script around its data; unchanged
// bytes in it cost two digits each. Spans closer than this share a block.
constexpr size_t kWriteGapBytes = 16;

// An IPS patch of header and footer alone.
constexpr size_t kEmptyIpsBytes = sizeof kIpsHeader + sizeof kIpsFooter;

// Names of the trial run's files; no patch file's name holds a blank.
constexpr const char* kTrialOriginal = "original image";
constexpr const char* kTrialScript = "new script";
constexpr const char* kTrialResult = "result image";

void AppendLine(std::string& script, std::string_view line) {
  script += line;
  script += "\r\n";
}

// A message in the given language with its "%s" replaced by value.
std::string Filled(const Message& format, Language language, std::string_view value) {
  std::string text(format.In(language));
  const size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, value);
}

std::string Hex(uint32_t value, const char* format = "%X") {
  char digits[16];
  std::snprintf(digits, sizeof digits, format, static_cast<unsigned>(value));
  return digits;
}

// A name from the command line as header text: Shift_JIS, with a visible
// mark for each character that Shift_JIS lacks (\u{X}) and for each control
// character (\xNN), so that the name can neither be lost nor break the line.
std::string HeaderName(std::string_view path) {
  std::string name;
  for (const char c : BaseName(path)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      name += "\\x" + Hex(byte, "%02X");
    } else {
      name += c;
    }
  }
  return Utf8ToShiftJisLenient(name);
}

// An image's check value as the patcher prints it.
std::string CheckValue(std::span<const uint8_t> image) {
  return Hex(ImageHash(image.data(), static_cast<int32_t>(image.size())), "%06X");
}

// Besides the patcher's check value, the values that lists of known-good
// dumps hold, so that a reader can tell which dump the script wants; for an
// iNES image those lists leave its header out.
void AppendFileLines(std::string& script, Language language, const Message& label,
                     std::string_view path, size_t size, const std::string& checkValue,
                     const ImageDigests& digests) {
  AppendLine(script, Filled(label, language, HeaderName(path)));
  AppendLine(script, Filled(msg::kScriptSize, language, std::to_string(size)));
  AppendLine(script, Filled(msg::kScriptHash, language, checkValue));
  auto appendDigests = [&](const DigestValues& values, const Message& crc32, const Message& md5,
                           const Message& sha1) {
    AppendLine(script, Filled(crc32, language, Crc32Hex(values.crc32)));
    AppendLine(script, Filled(md5, language, HexBytes(values.md5, sizeof values.md5)));
    AppendLine(script, Filled(sha1, language, HexBytes(values.sha1, sizeof values.sha1)));
  };
  appendDigests(digests.whole, msg::kScriptCrc32, msg::kScriptMd5, msg::kScriptSha1);
  if (digests.headerless) {
    appendDigests(*digests.headerless, msg::kScriptHeaderlessCrc32, msg::kScriptHeaderlessMd5,
                  msg::kScriptHeaderlessSha1);
  }
}

// The identity lines, which kresp reads to tell a player what image they
// have when it is not ORIGINAL; patchers that know no such command pass
// over them as free text.
void AppendIdentityLines(std::string& script, std::string_view role, std::string_view path,
                         const ImageDigests& digests) {
  std::string line = "\\id_";
  line.append(role).append(" ").append(IdentityArgs(IdentityOfDigests(digests.whole)));
  AppendLine(script, line.append(" ").append(HeaderName(path)));
  if (!digests.headerless) return;
  line = "\\id_";
  line.append(role).append("_headerless ");
  AppendLine(script, line.append(IdentityArgs(IdentityOfDigests(*digests.headerless))));
}

// The first character of text that Shift_JIS cannot write, shown with its
// code point ("é (U+00E9)"), or the first byte that is no UTF-8 ("0x82").
std::string UnwritableCharacter(std::string_view text) {
  char label[32];
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, at, c);
    if (length == 0) {
      std::snprintf(label, sizeof label, "0x%02X", static_cast<unsigned char>(text[at]));
      return label;
    }
    std::string ignored;
    if (!Utf8ToShiftJis(text.substr(at, length), ignored)) {
      std::snprintf(label, sizeof label, " (U+%04X)", static_cast<unsigned>(c));
      return std::string(text.substr(at, length)) + label;
    }
    at += length;
  }
  return {};
}

// A --comment text as the \comment line's Shift_JIS argument. It must stay
// one line that kresp reads whole and prints as it stands.
std::string CommentText(Console& console, const std::string& comment) {
  auto refuse = [&](const Message& text) {
    Refuse(console, msg::kMakeCommentContext, comment, text, TextKind::kCommandLine);
  };
  if (std::any_of(comment.begin(), comment.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
      })) {
    refuse(msg::kMakeCommentControl);
  }
  if (comment.find_first_not_of(" \t") == std::string::npos) refuse(msg::kMakeCommentEmpty);
  std::string text;
  if (!Utf8ToShiftJis(comment, text)) {
    // The context, then which character it is.
    Diagnose(console, msg::kMakeCommentContext, comment, TextKind::kCommandLine);
    Diagnose(console, msg::kMakeCommentCharacter, UnwritableCharacter(comment),
             TextKind::kCommandLine);
    throw PatchError{msg::kMakeCommentNotShiftJis};
  }
  if (std::strlen("\\comment ") + text.size() >= static_cast<size_t>(kLinePieceBytes)) {
    refuse(msg::kMakeCommentTooLong);
  }
  return text;
}

// The text kresp prints for a \comment line of the given argument: the
// line normalized, so capitals lowered and runs of blanks merged.
std::string CommentAsShown(const std::string& text) {
  std::string line = "\\comment " + text;
  NormalizeLine(line.data());
  CommandLine command;
  return MatchKeyword(line.c_str(), command) ? std::string(command.args) : std::string();
}

// Whether a lowered name is one that Windows gives to a device in every
// folder, with any extension.
bool IsWindowsDeviceName(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// The folder part of a path without leading "./" steps, which name the same
// folder: empty for the current one.
std::string_view FolderOf(std::string_view path) {
  std::string_view folder = path.substr(0, FolderLength(path));
  while (folder.size() >= 2 && folder[0] == '.' && IsFolderSeparator(folder[1])) {
    folder.remove_prefix(2);
  }
  return folder;
}

// Whether two folder parts are written alike, but for which separator
// stands between folders where a system has more than one.
bool SameFolder(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return x == y || (IsFolderSeparator(x) && IsFolderSeparator(y));
  });
}

// What is said of a patch file's name that will not do, for --ips or --bps.
struct PatchNameTexts {
  const Message& context;
  const Message& bad;
  const Message& capitals;
  const Message& windows;
  const Message& folder;
};

const PatchNameTexts kIpsNameTexts{msg::kMakeIpsNameContext, msg::kMakeIpsNameBad,
                                   msg::kMakeIpsNameCapitals, msg::kMakeIpsNameWindows,
                                   msg::kMakeIpsFolder};
const PatchNameTexts kBpsNameTexts{msg::kMakeBpsNameContext, msg::kMakeBpsNameBad,
                                   msg::kMakeBpsNameCapitals, msg::kMakeBpsNameWindows,
                                   msg::kMakeBpsFolder};

// The patch file's name as \ips_o or \bps_o gives it: its path without the
// folders, in the script's own folder. kresp takes the rest of the line,
// with blanks merged and capitals lowered, on any system; so the name must
// read back as itself, and be one that Windows can hold.
std::string PatchName(Console& console, const std::string& path, const std::string& scriptPath,
                      const PatchNameTexts& texts) {
  const std::string_view name = std::string_view(path).substr(FolderLength(path));
  auto refuse = [&](const Message& text) {
    Refuse(console, texts.context, path, text, TextKind::kCommandLine);
  };
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; })) {
    refuse(texts.bad);
  }
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    refuse(texts.capitals);
  }
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos || name.back() == '.' ||
      IsWindowsDeviceName(name)) {
    refuse(texts.windows);
  }
  if (!SameFolder(FolderOf(path), FolderOf(scriptPath))) refuse(texts.folder);
  return std::string(name);
}

uint8_t MostCommonByte(std::span<const uint8_t> bytes) {
  std::array<size_t, 256> counts{};
  for (uint8_t b : bytes) ++counts[b];
  return static_cast<uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// What the IPS patch leaves undone. Applied to original, the patch makes the
// first L bytes modified's and keeps original's bytes after them; the image
// then grows to modified's length by an \insert of fill at its end, and
// \write_i blocks put right every byte that still differs.
struct Rest {
  std::span<const uint8_t> original;
  std::span<const uint8_t> modified;
  size_t from;  // L, from which bytes may still differ
  uint8_t fill;
};

bool Differs(const Rest& rest, size_t i) {
  return rest.modified[i] != (i < rest.original.size() ? rest.original[i] : rest.fill);
}

// What the image holds at i to i + 7 before the \write_i blocks, as a word;
// false where those bytes lie across original's end or past modified's.
bool HeldWord(const Rest& rest, size_t i, uint64_t& word) {
  const size_t split = rest.original.size();
  if (i + 8 > rest.modified.size() || (i < split && i + 8 > split)) return false;
  word = i < split ? Word(rest.original.data() + i) : rest.fill * 0x0101010101010101u;
  return true;
}

// The first byte from i on that differs, or modified's length; eight bytes
// at a time where all of them are alike.
size_t NextDiffering(const Rest& rest, size_t i) {
  uint64_t held;
  while (i < rest.modified.size()) {
    if (HeldWord(rest, i, held) && Word(rest.modified.data() + i) == held) {
      i += 8;
    } else if (Differs(rest, i)) {
      return i;
    } else {
      ++i;
    }
  }
  return i;
}

// The first byte from i on that is alike, or modified's length; eight bytes
// at a time where none of them is.
size_t NextAlike(const Rest& rest, size_t i) {
  uint64_t held;
  while (i < rest.modified.size()) {
    if (HeldWord(rest, i, held) && NoZeroByte(Word(rest.modified.data() + i) ^ held)) {
      i += 8;
    } else if (!Differs(rest, i)) {
      return i;
    } else {
      ++i;
    }
  }
  return i;
}

// A \write_i block over modified's bytes [at, end).
struct Block {
  uint32_t at;
  uint32_t end;
};

// The blocks, in order; differing bytes fewer than kWriteGapBytes apart
// share one.
std::vector<Block> RestBlocks(const Rest& rest) {
  std::vector<Block> blocks;
  const size_t length = rest.modified.size();
  size_t at = NextDiffering(rest, rest.from);
  while (at < length) {
    size_t end = at + 1;  // past the last differing byte of the block
    for (;;) {
      const size_t alike = NextAlike(rest, end);
      const size_t next = alike < length ? NextDiffering(rest, alike) : length;
      if (next == length || next - alike >= kWriteGapBytes) {
        end = alike;
        break;
      }
      end = next + 1;
    }
    blocks.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(end)});
    at = NextDiffering(rest, end);
  }
  return blocks;
}

size_t DataLinesBytes(size_t count) {
  return count * 2 + (count + kDataLineBytes - 1) / kDataLineBytes * 4;
}

constexpr std::string_view kEndOfData = "\\eod\r\n";

// Everything the script's text is made of. The text itself is made piece by
// piece as it is read (ScriptText), so that the trial run needs no copy of
// its hex data lines and the caller gets it in a block of its exact length.
struct ScriptPlan {
  std::string head;                    // up to the \ips_o line or the \ips_i line
  std::span<const uint8_t> inlineIps;  // the \ips_i block's data; empty without one
  std::string insert;                  // the \insert line, if the image grows
  std::span<const uint8_t> modified;
  std::vector<Block> blocks;
  std::string tail;  // the \hash_res line
};

std::string WriteLine(const Block& block) {
  return "\\write_i " + Hex(block.at) + " " + Hex(block.end - block.at) + "\r\n";
}

size_t TextBytes(const ScriptPlan& plan) {
  size_t bytes = plan.head.size() + plan.insert.size() + plan.tail.size();
  if (!plan.inlineIps.empty()) bytes += DataLinesBytes(plan.inlineIps.size()) + kEndOfData.size();
  for (const Block& block : plan.blocks) {
    bytes += WriteLine(block).size() + DataLinesBytes(block.end - block.at) + kEndOfData.size();
  }
  return bytes;
}

class ScriptText : public InputFile {
 public:
  explicit ScriptText(const ScriptPlan& plan) : plan_(plan) {}

  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    size_t done = 0;
    while (done < count && (at_ < piece_.size() || NextPiece())) {
      const size_t n = std::min(count - done, piece_.size() - at_);
      std::memcpy(buffer + done, piece_.data() + at_, n);
      at_ += n;
      done += n;
    }
    return static_cast<ptrdiff_t>(done);
  }

  int64_t Length() override { return static_cast<int64_t>(TextBytes(plan_)); }

 private:
  // Hex data goes in pieces of this many bytes, whole lines each.
  static constexpr size_t kPieceData = kDataLineBytes * 1024;

  enum class Stage { kHead, kIps, kInsert, kBlocks, kTail, kDone };

  // Replaces the piece by the next one, which may be empty; false at the end.
  bool NextPiece() {
    piece_.clear();
    at_ = 0;
    switch (stage_) {
      case Stage::kHead:
        piece_ = plan_.head;
        stage_ = plan_.inlineIps.empty() ? Stage::kInsert : Stage::kIps;
        break;
      case Stage::kIps:
        if (AppendData(plan_.inlineIps)) stage_ = Stage::kInsert;
        break;
      case Stage::kInsert:
        piece_ = plan_.insert;
        stage_ = Stage::kBlocks;
        break;
      case Stage::kBlocks:
        if (block_ == plan_.blocks.size()) {
          stage_ = Stage::kTail;
        } else {
          AppendBlockPiece(plan_.blocks[block_]);
        }
        break;
      case Stage::kTail:
        piece_ = plan_.tail;
        stage_ = Stage::kDone;
        break;
      case Stage::kDone: return false;
    }
    return true;
  }

  void AppendBlockPiece(const Block& block) {
    if (dataAt_ == 0) piece_ = WriteLine(block);
    if (AppendData(plan_.modified.subspan(block.at, block.end - block.at))) ++block_;
  }

  // Appends the next data lines of bytes, and \eod after the last; true
  // then.
  bool AppendData(std::span<const uint8_t> bytes) {
    const size_t n = std::min(kPieceData, bytes.size() - dataAt_);
    AppendDataLines(piece_, bytes.subspan(dataAt_, n));
    dataAt_ += n;
    if (dataAt_ < bytes.size()) return false;
    piece_ += kEndOfData;
    dataAt_ = 0;
    return true;
  }

  const ScriptPlan& plan_;
  Stage stage_ = Stage::kHead;
  size_t block_ = 0;   // the \write_i block being read
  size_t dataAt_ = 0;  // bytes of the current data block already in pieces
  std::string piece_;
  size_t at_ = 0;  // bytes of the piece already read
};

// A whole image in a block of its own, handed over instead of copied.
class HeldImage : public HeldFile {
 public:
  explicit HeldImage(LoadedFile& file)
      : HeldFile({file.bytes.get(), static_cast<size_t>(file.length)}), block_(file) {}

  // Once taken, the file is empty to whoever opens it again.
  OwnedBlock TakeBlock() override {
    bytes_ = {};
    block_.length = 0;
    return std::move(block_.bytes);
  }

 private:
  LoadedFile& block_;
};

using ScriptOpener = std::function<std::unique_ptr<InputFile>()>;

// The trial run's files: the original, whose block becomes the run's image,
// the script and the patch file; the result is compared with modified instead
// of being stored.
class TrialFiles : public FileSystem {
 public:
  TrialFiles(LoadedFile& original, const ScriptOpener& script, std::string_view patchFile,
             std::span<const uint8_t> patch, std::span<const uint8_t> modified)
      : original_(original),
        script_(script),
        patchFile_(patchFile),
        patch_(patch),
        modified_(modified) {}

  std::unique_ptr<InputFile> Open(const char* path, PathSource) override {
    const std::string_view name(path);
    if (name == kTrialOriginal) return std::make_unique<HeldImage>(original_);
    if (name == kTrialScript) return script_();
    if (!patchFile_.empty() && name == patchFile_) return std::make_unique<HeldFile>(patch_);
    return nullptr;
  }

  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override {
    if (std::string_view(path) != kTrialResult) return ReplaceResult::kFailed;
    gives = std::equal(bytes, bytes + count, modified_.begin(), modified_.end());
    return ReplaceResult::kReplaced;
  }

  bool gives = false;

 private:
  LoadedFile& original_;
  const ScriptOpener& script_;
  std::string_view patchFile_;
  std::span<const uint8_t> patch_;
  std::span<const uint8_t> modified_;
};

// Whether the script run on original gives modified; original's block is
// used up by the run. The patch file is named by the script's line of
// opener (\ips_o or \bps_o) and patchName.
bool TrialGives(LoadedFile original, const ScriptOpener& script, std::string_view opener,
                std::string_view patchName, std::span<const uint8_t> patch,
                std::span<const uint8_t> modified) {
  std::string patchFile;
  if (!patchName.empty()) {
    // The name the line opens once kresp has normalized it.
    std::string line = std::string(opener) + " " + std::string(patchName);
    NormalizeLine(line.data());
    CommandLine command;
    if (!MatchKeyword(line.c_str(), command)) return false;
    patchFile = command.args;
  }
  TrialFiles files(original, script, patchFile, patch, modified);
  SilentConsole console;
  Run run(console, files);
  try {
    DoKRESP(run, kTrialOriginal, kTrialScript, kTrialResult);
  } catch (const PatchError& error) {
    // The trial script is the maker's own: where in it memory ran out means
    // nothing to the user.
    if (IsOutOfMemory(error)) throw PatchError{msg::kOutOfMemory};
    return false;
  }
  return files.gives;
}

LoadedFile OwnedCopy(std::span<const uint8_t> bytes) {
  LoadedFile copy;
  if (bytes.empty()) return copy;
  if (bytes.size() > INT32_MAX) throw PatchError{msg::kMakeTooLarge};
  copy.bytes.reset(AllocateBlock(bytes.size()));
  if (!copy.bytes) throw PatchError{msg::kOutOfMemory};
  std::memcpy(copy.bytes.get(), bytes.data(), bytes.size());
  copy.length = static_cast<int32_t>(bytes.size());
  return copy;
}

// What the author may not expect of a script that is right: a comment
// that kresp shows otherwise than given, a script that changes nothing,
// check values that do not tell the two files apart.
void PrintNotices(Console& console, const MakeOptions& options,
                  const std::vector<std::string>& comments, bool filesEqual, bool checksEqual) {
  for (size_t i = 0; i < comments.size(); ++i) {
    const std::string shown = CommentAsShown(comments[i]);
    if (shown == comments[i]) continue;
    Diagnose(console, msg::kMakeCommentContext, options.comments[i], TextKind::kCommandLine);
    Diagnose(console, msg::kMakeCommentShown, shown);
  }
  if (filesEqual) {
    Diagnose(console, msg::kMakeFilesEqual);
  } else if (checksEqual) {
    Diagnose(console, msg::kMakeHashesEqual);
  }
}

}  // namespace

std::string_view BaseName(std::string_view path) { return path.substr(FolderLength(path)); }

void AppendDataLines(std::string& script, std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t start = script.size();
  script.resize(start + DataLinesBytes(bytes.size()));
  char* out = script.data() + start;
  for (size_t at = 0; at < bytes.size(); at += kDataLineBytes) {
    const size_t end = std::min(bytes.size(), at + kDataLineBytes);
    *out++ = '\\';
    *out++ = '\\';
    for (size_t i = at; i < end; ++i) {
      *out++ = kDigits[bytes[i] >> 4];
      *out++ = kDigits[bytes[i] & 15];
    }
    *out++ = '\r';
    *out++ = '\n';
  }
}

std::string_view ScriptTextOf(const MadeScript& made) {
  return {reinterpret_cast<const char*>(made.script.get()), made.scriptLength};
}

bool ScriptGives(std::string_view script, std::string_view ipsName, std::span<const uint8_t> ips,
                 std::span<const uint8_t> original, std::span<const uint8_t> modified) {
  const ScriptOpener open = [script] {
    return std::make_unique<HeldFile>(
        std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()));
  };
  return TrialGives(OwnedCopy(original), open, "\\ips_o", ipsName, ips, modified);
}

MadeScript MakeScript(Console& console, std::span<const uint8_t> original,
                      std::span<const uint8_t> modified, const MakeOptions& options) {
  return MakeScript(console, OwnedCopy(original), modified, options);
}

MadeScript MakeScript(Console& console, LoadedFile original, std::span<const uint8_t> modified,
                      const MakeOptions& options) {
  const std::span<const uint8_t> before(original.bytes.get(), static_cast<size_t>(original.length));
  if (before.empty()) throw PatchError{msg::kMakeOriginalEmpty};
  if (modified.size() > INT32_MAX) throw PatchError{msg::kMakeTooLarge};
  // A BPS patch may shorten the image, but kresp writes no empty file.
  const bool bps = !options.bpsPath.empty();
  if (bps && modified.empty()) throw PatchError{msg::kMakeModifiedEmpty};
  if (!bps && modified.size() < before.size()) throw PatchError{msg::kMakeShorter};
  std::vector<std::string> comments;
  for (const std::string& comment : options.comments) {
    comments.push_back(CommentText(console, comment));
  }
  std::string ipsName, bpsName;
  if (!options.ipsPath.empty()) {
    ipsName = PatchName(console, options.ipsPath, options.scriptPath, kIpsNameTexts);
  }
  if (bps) bpsName = PatchName(console, options.bpsPath, options.scriptPath, kBpsNameTexts);
  std::string metadata;
  for (const std::string& comment : options.comments) {
    metadata += (metadata.empty() ? "" : "\n") + comment;
  }

  // CRC-32, MD5 and SHA-1 of the two images take about as long as the patch, so
  // they are worked out beside it, the patch first since it takes longest.
  // Each check value stands twice in the script; an image's pass is worth
  // saving.
  ImageDigests originalDigests, modifiedDigests;
  std::vector<uint8_t> ips, bpsPatch;
  std::string originalCheck, modifiedCheck;
  const std::function<void()> tasks[] = {
      [&] {
        if (bps) {
          bpsPatch = EncodeBps(before, modified, metadata);
        } else {
          ips = EncodeIps(before, modified, options.ipsReach);
        }
      },
      [&] { modifiedDigests = DigestsOfImage(modified.data(), modified.size()); },
      [&] { originalDigests = DigestsOfImage(before.data(), before.size()); },
      [&] {
        originalCheck = CheckValue(before);
        modifiedCheck = CheckValue(modified);
      }};
  RunTasks(tasks);
  ScriptPlan plan;
  std::string& head = plan.head;
  // The header lines are for the author's readers, in the author's language.
  const Language language = console.language;
  AppendLine(head, msg::kScriptHeader.In(language));
  AppendFileLines(head, language, msg::kScriptOriginal, options.originalName, before.size(),
                  originalCheck, originalDigests);
  AppendFileLines(head, language, msg::kScriptModified, options.modifiedName, modified.size(),
                  modifiedCheck, modifiedDigests);
  AppendLine(head, "");
  AppendIdentityLines(head, "original", options.originalName, originalDigests);
  AppendIdentityLines(head, "modified", options.modifiedName, modifiedDigests);
  for (const std::string& comment : comments) AppendLine(head, "\\comment " + comment);
  AppendLine(head, "\\hash_pre " + originalCheck);
  if (bps) {
    AppendLine(head, "\\bps_o " + bpsName);
  } else if (!ipsName.empty()) {
    AppendLine(head, "\\ips_o " + ipsName);
  } else if (ips.size() > kEmptyIpsBytes) {
    AppendLine(head, "\\ips_i");
    plan.inlineIps = ips;
  }
  // L as the encoder takes it; the BPS patch leaves nothing after it.
  const size_t patchEnd =
      bps ? modified.size() : std::min({modified.size(), options.ipsReach, kIpsReach});
  const size_t patched = std::max(before.size(), patchEnd);
  Rest rest{before, modified, patchEnd, 0};
  if (!bps && patched < modified.size()) {
    rest.fill = MostCommonByte(modified.subspan(patched));
    AppendLine(plan.insert, "\\insert " + Hex(static_cast<uint32_t>(patched)) + " " +
                                Hex(static_cast<uint32_t>(modified.size() - patched)) + " " +
                                Hex(rest.fill, "%02X"));
  }
  plan.modified = modified;
  plan.blocks = RestBlocks(rest);
  AppendLine(plan.tail, "\\hash_res " + modifiedCheck);

  // The files are equal when they are as long and the script writes
  // nothing; the trial run then confirms that ORIGINAL as it stands is
  // MODIFIED, so no pass over them is needed here.
  const bool filesEqual = before.size() == modified.size() &&
                          (bps ? std::equal(before.begin(), before.end(), modified.begin())
                               : ips.size() == kEmptyIpsBytes && plan.blocks.empty());
  const ScriptOpener open = [&plan] { return std::make_unique<ScriptText>(plan); };
  const bool gives =
      bps ? TrialGives(std::move(original), open, "\\bps_o", bpsName, bpsPatch, modified)
          : TrialGives(std::move(original), open, "\\ips_o", ipsName, ips, modified);
  if (!gives) {
    throw PatchError{msg::kMakeSelfCheckFailed};
  }
  PrintNotices(console, options, comments, filesEqual, originalCheck == modifiedCheck);
  MadeScript made;
  ScriptText text(plan);
  made.scriptLength = static_cast<size_t>(text.Length());
  made.script.reset(AllocateBlock(made.scriptLength));
  if (!made.script) throw PatchError{msg::kOutOfMemory};
  text.Read(made.script.get(), made.scriptLength);
  if (bps) {
    made.patch = std::move(bpsPatch);
  } else if (!ipsName.empty()) {
    made.patch = std::move(ips);
  }
  return made;
}

}  // namespace kresp
