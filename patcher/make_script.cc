#include "make_script.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "checksum.h"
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
#include "script_runner.h"
#include "shift_jis.h"

namespace {

constexpr size_t kDataLineBytes = 32;

// A \write_i block costs some 30 bytes of script around its data; unchanged
// bytes in it cost two digits each. Spans closer than this share a block.
constexpr size_t kWriteGapBytes = 16;

// An IPS patch of header and footer alone.
constexpr size_t kEmptyIpsBytes = 8;

// Names of the trial run's files; no IPS name holds a blank.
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

void AppendFileLines(std::string& script, Language language, const Message& label,
                     std::string_view path, std::span<const uint8_t> bytes) {
  AppendLine(script, Filled(label, language, HeaderName(path)));
  AppendLine(script, Filled(msg::kScriptSize, language, std::to_string(bytes.size())));
  AppendLine(script, Filled(msg::kScriptHash, language, CheckValue(bytes)));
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
  if (!Utf8ToShiftJis(comment, text)) refuse(msg::kMakeCommentNotShiftJis);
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

// Where a path's folders end: the length of its folder part.
size_t FolderLength(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !IsFolderSeparator(path[end - 1])) --end;
  return end;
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

// The IPS file's name as \ips_o gives it: its path without the folders, in
// the script's own folder. kresp takes the rest of the line, with blanks
// merged and capitals lowered, on any system; so the name must read back as
// itself, and be one that Windows can hold.
std::string IpsName(Console& console, const MakeOptions& options) {
  const std::string& path = options.ipsPath;
  const std::string_view name = std::string_view(path).substr(FolderLength(path));
  auto refuse = [&](const Message& text) {
    Refuse(console, msg::kMakeIpsNameContext, path, text, TextKind::kCommandLine);
  };
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; })) {
    refuse(msg::kMakeIpsNameBad);
  }
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    refuse(msg::kMakeIpsNameCapitals);
  }
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos || name.back() == '.' ||
      IsWindowsDeviceName(name)) {
    refuse(msg::kMakeIpsNameWindows);
  }
  if (!SameFolder(FolderOf(path), FolderOf(options.scriptPath))) refuse(msg::kMakeIpsFolder);
  return std::string(name);
}

uint8_t MostCommonByte(std::span<const uint8_t> bytes) {
  std::array<size_t, 256> counts{};
  for (uint8_t b : bytes) ++counts[b];
  return static_cast<uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// What the IPS patch leaves undone: the image grows to modified's length by
// an \insert at its end, then \write_i blocks put right every byte that still
// differs. These are the offsets past the IPS patch's reach and its growth.
void AppendRest(std::string& script, std::span<const uint8_t> patched,
                std::span<const uint8_t> modified) {
  if (patched.size() > modified.size()) throw PatchError{msg::kMakeSelfCheckFailed};
  uint8_t fill = 0;
  if (patched.size() < modified.size()) {
    const size_t grown = modified.size() - patched.size();
    fill = MostCommonByte(modified.subspan(patched.size()));
    AppendLine(script, "\\insert " + Hex(static_cast<uint32_t>(patched.size())) + " " +
                           Hex(static_cast<uint32_t>(grown)) + " " + Hex(fill, "%02X"));
  }
  auto differs = [&](size_t i) { return modified[i] != (i < patched.size() ? patched[i] : fill); };
  const size_t length = modified.size();
  for (size_t at = 0; at < length;) {
    if (!differs(at)) {
      ++at;
      continue;
    }
    size_t end = at + 1;  // past the last differing byte of the block
    for (size_t i = end; i < length && i < end + kWriteGapBytes; ++i) {
      if (differs(i)) end = i + 1;
    }
    AppendLine(script, "\\write_i " + Hex(static_cast<uint32_t>(at)) + " " +
                           Hex(static_cast<uint32_t>(end - at)));
    AppendDataLines(script, modified.subspan(at, end - at));
    AppendLine(script, "\\eod");
    at = end;
  }
}

// original with the IPS patch applied, by the core's own applier.
std::vector<uint8_t> Patched(std::span<const uint8_t> original, const std::vector<uint8_t>& ips) {
  SilentConsole console;
  MemoryFileSystem files;
  Run run(console, files);
  run.image.bytes = AllocateBlock(original.size());
  if (run.image.bytes == nullptr) throw PatchError{msg::kOutOfMemory};
  std::memcpy(run.image.bytes, original.data(), original.size());
  run.image.length = static_cast<int32_t>(original.size());
  try {
    ApplyIps(run.image, ips.data(), static_cast<int32_t>(ips.size()));
  } catch (const PatchError&) {
    throw PatchError{msg::kMakeSelfCheckFailed};
  }
  return std::vector<uint8_t>(run.image.bytes, run.image.bytes + run.image.length);
}

// What the author may not expect of a script that is right: a comment
// that kresp shows otherwise than given, a script that changes nothing,
// check values that do not tell the two files apart.
void PrintNotices(Console& console, const MakeOptions& options,
                  const std::vector<std::string>& comments, std::span<const uint8_t> original,
                  std::span<const uint8_t> modified) {
  for (size_t i = 0; i < comments.size(); ++i) {
    const std::string shown = CommentAsShown(comments[i]);
    if (shown == comments[i]) continue;
    Diagnose(console, msg::kMakeCommentContext, options.comments[i], TextKind::kCommandLine);
    Diagnose(console, msg::kMakeCommentShown, shown);
  }
  if (std::equal(original.begin(), original.end(), modified.begin(), modified.end())) {
    Diagnose(console, msg::kMakeFilesEqual);
  } else if (CheckValue(original) == CheckValue(modified)) {
    Diagnose(console, msg::kMakeHashesEqual);
  }
}

}  // namespace

std::string_view BaseName(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

void AppendDataLines(std::string& script, std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t at = 0; at < bytes.size(); at += kDataLineBytes) {
    const size_t end = std::min(bytes.size(), at + kDataLineBytes);
    script += "\\\\";
    for (size_t i = at; i < end; ++i) {
      script += kDigits[bytes[i] >> 4];
      script += kDigits[bytes[i] & 15];
    }
    script += "\r\n";
  }
}

bool ScriptGives(std::string_view script, std::string_view ipsName, std::span<const uint8_t> ips,
                 std::span<const uint8_t> original, std::span<const uint8_t> modified) {
  MemoryFileSystem files;
  files.files[kTrialOriginal].assign(original.begin(), original.end());
  files.files[kTrialScript].assign(script.begin(), script.end());
  if (!ipsName.empty()) {
    // The name the \ips_o line opens once kresp has normalized it.
    std::string line = "\\ips_o " + std::string(ipsName);
    NormalizeLine(line.data());
    CommandLine command;
    if (!MatchKeyword(line.c_str(), command)) return false;
    files.files[command.args].assign(ips.begin(), ips.end());
  }
  SilentConsole console;
  Run run(console, files);
  try {
    DoKRESP(run, 0, kTrialOriginal, kTrialScript, kTrialResult);
  } catch (const PatchError&) {
    return false;
  }
  const std::vector<uint8_t>& result = files.files[kTrialResult];
  return std::equal(result.begin(), result.end(), modified.begin(), modified.end());
}

MadeScript MakeScript(Console& console, std::span<const uint8_t> original,
                      std::span<const uint8_t> modified, const MakeOptions& options) {
  if (original.empty()) throw PatchError{msg::kMakeOriginalEmpty};
  if (modified.size() > INT32_MAX) throw PatchError{msg::kMakeTooLarge};
  if (modified.size() < original.size()) throw PatchError{msg::kMakeShorter};
  std::vector<std::string> comments;
  for (const std::string& comment : options.comments) {
    comments.push_back(CommentText(console, comment));
  }
  std::string ipsName;
  if (!options.ipsPath.empty()) ipsName = IpsName(console, options);

  std::vector<uint8_t> ips = EncodeIps(original, modified, options.ipsReach);
  MadeScript made;
  std::string& script = made.script;
  // The header lines are for the author's readers, in the author's language.
  const Language language = console.language;
  AppendLine(script, msg::kScriptHeader.In(language));
  AppendFileLines(script, language, msg::kScriptOriginal, options.originalName, original);
  AppendFileLines(script, language, msg::kScriptModified, options.modifiedName, modified);
  AppendLine(script, "");
  for (const std::string& comment : comments) AppendLine(script, "\\comment " + comment);
  AppendLine(script, "\\hash_pre " + CheckValue(original));
  if (!ipsName.empty()) {
    AppendLine(script, "\\ips_o " + ipsName);
  } else if (ips.size() > kEmptyIpsBytes) {
    AppendLine(script, "\\ips_i");
    AppendDataLines(script, ips);
    AppendLine(script, "\\eod");
  }
  AppendRest(script, Patched(original, ips), modified);
  AppendLine(script, "\\hash_res " + CheckValue(modified));

  if (!ScriptGives(script, ipsName, ips, original, modified)) {
    throw PatchError{msg::kMakeSelfCheckFailed};
  }
  PrintNotices(console, options, comments, original, modified);
  if (!ipsName.empty()) made.ips = std::move(ips);
  return made;
}
