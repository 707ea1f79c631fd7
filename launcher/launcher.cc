/*
 * Lets the user choose one file and starts the patcher on it once for each variant. LauncherMain
 * finds its own folder, takes the variants from the settings file there or, without one, from
 * kPatcherStarts, shows the dialog, refuses a file that is itself an output, and then starts
 * KRESP.exe with each parameter text. ParseSettings feeds the settings to ReadLine line by line
 * and turns the first Problem into a message. Everything asked of the system goes through
 * LauncherPlatform.
 */
#include "launcher.h"

#include <optional>
#include <string>
#include <utility>

#include "utf16.h"

namespace {

// The values index LauncherTexts::problems, so their order must match both language tables. The
// last two concern the file as a whole and are shown without a line number.
enum class Problem {
  kUnknownLine,
  kPatchForm,
  kBadName,
  kSameOutput,
  kFilterForm,
  kTwice,
  kBadText,
  kNotUtf8,
  kTooMany,
  kNoPatch,
  kCannotRead,
};

// Every text the launcher shows, in one language.
struct LauncherTexts {
  const char16_t* filter;  // the dialog's pairs, each NUL-terminated, then one more NUL
  const char16_t* dialogTitle;
  const char16_t* pathFailedText;
  const char16_t* pathFailedCaption;
  const char16_t* nothingDoneText;
  const char16_t* outputChosenText;
  const char16_t* confirmCaption;
  const char16_t* settingsCaption;
  const char16_t* lineBefore;  // lineBefore, the line's number, lineAfter, the problem
  const char16_t* lineAfter;
  // The limits on characters and lines are written out in these texts, so a change to
  // kMaxSettingLength or kMaxVariants needs both tables changed too.
  const char16_t* problems[11];  // by Problem
};

constexpr LauncherTexts kJapanese = {
    u"NESファイル\0*.nes\0\0",
    u"パッチを当てるファイルを選んでください",
    u"アプリケーションのパスが深すぎるかもしれません。\nもう少し浅いところに置けば動くかも。",
    u"このアプリケーションのパス取得に失敗",
    u"処理は行われません",
    u"選ばれたファイルはパッチの出力ファイルです。\n処理は行われません",
    u"確認",
    u"設定ファイルの誤り",
    u"Tarnwick.txt の ",
    u" 行目：",
    {
        u"patch=、title=、filter= のどれでもありません。",
        u"patch= の後には「スクリプト名|出力ファイル名」を書きます。",
        u"ファイル名は、ランチャーのフォルダにある 100 文字までの名前です。"
        u"\\ / : * ? \" < > | は使えません。",
        u"この出力ファイル名は前の行にもあります。",
        u"filter= の後には「表示名|パターン」を書きます。例：SNESファイル|*.sfc;*.smc",
        u"title= と filter= は一度だけ書けます。",
        u"空か、100 文字を超えているか、制御文字を含んでいます。",
        u"UTF-8 のテキストではありません。",
        u"patch= は 16 行までです。",
        u"Tarnwick.txt に patch= の行がありません。",
        u"Tarnwick.txt が読めません。",
    },
};

constexpr LauncherTexts kEnglish = {
    u"NES images (*.nes)\0*.nes\0\0",
    u"Choose the file to patch",
    u"The launcher's own path could not be had; it may lie too deep.\n"
    u"Move the launcher to a folder nearer the top of the drive.",
    u"The launcher's path could not be found",
    u"Nothing was done.",
    u"The chosen file is an output of the patch.\nNothing was done.",
    u"Confirmation",
    u"Error in the settings file",
    u"Tarnwick.txt, line ",
    u": ",
    {
        u"the line is neither patch=, title= nor filter=.",
        u"patch= takes SCRIPT|OUTPUT.",
        u"a file name is a plain name in the launcher's folder, of at most 100 characters, "
        u"without \\ / : * ? \" < > |.",
        u"this output is named on an earlier line too.",
        u"filter= takes TEXT|PATTERNS, such as SNES images|*.sfc;*.smc.",
        u"title= and filter= may be given only once.",
        u"the text is empty, longer than 100 characters or holds a control character.",
        u"the line is not UTF-8 text.",
        u"there may be at most 16 patch= lines.",
        u"Tarnwick.txt has no patch= line.",
        u"Tarnwick.txt cannot be read.",
    },
};

const LauncherTexts& TextsIn(kresp::Language language) {
  return language == kresp::Language::kEnglish ? kEnglish : kJapanese;
}

constexpr char16_t kInitialDir[] = u"./";
constexpr char16_t kPatcher[] = u"KRESP.exe";

// Windows file names ignore case by the simple upper-case mapping of each
// UTF-16 unit; this covers the letters of the Latin, Greek and Cyrillic
// alphabets and the full-width Latin ones.
char16_t UpperCaseUnit(char16_t c) {
  auto in = [c](char16_t first, char16_t last) { return c >= first && c <= last; };
  auto odd = [c] { return (c & 1) != 0; };
  // For example U+00E9 becomes U+00C9. U+00F7 is the division sign and has no case.
  if (in(u'a', u'z') || (in(0xE0, 0xFE) && c != 0xF7)) return c - 0x20;
  // The offset of its neighbours would give U+00DF, a different letter.
  if (c == 0xFF) return 0x178;
  // Here the capital is the even unit: U+0101 becomes U+0100. The gaps between the ranges hold
  // units that do not pair up this way.
  if ((in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177)) && odd()) return c - 1;
  // In these ranges the capital is the odd unit instead: U+013A becomes U+0139.
  if ((in(0x139, 0x148) || in(0x179, 0x17E)) && !odd()) return c - 1;
  // Must come before the next test, whose range includes this unit and would turn it into U+03A2.
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (in(0x3B1, 0x3CB) || in(0x430, 0x44F) || in(0xFF41, 0xFF5A)) return c - 0x20;
  if (in(0x450, 0x45F)) return c - 0x50;
  return c;
}

bool SamePath(std::u16string_view a, std::u16string_view b) {
  // The mapping is one unit to one unit, so texts of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseUnit(a[i]) != UpperCaseUnit(b[i])) return false;
  }
  return true;
}

// One patcher would write the file while another reads it as its target.
bool IsPatcherOutput(const char16_t* chosenPath, const char16_t* directory,
                     const std::vector<std::u16string>& outputs) {
  // The directory still ends in its backslash, so the name is simply appended: "C:\k\" and
  // "out.nes" give "C:\k\out.nes", compared with the full chosen path.
  for (const std::u16string& output : outputs) {
    if (SamePath(chosenPath, std::u16string(directory) + output)) return true;
  }
  return false;
}

// The result is a view into the caller's text and lasts no longer than that text. Text of blanks
// alone gives an empty view.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// Length is counted in UTF-16 units. Refusing empty text matters beyond the message: ReadLine
// takes an empty field to mean that its setting has not been given yet.
bool IsPlainText(std::u16string_view text) {
  if (text.empty() || text.size() > kMaxSettingLength) return false;
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A name that Windows can give a file in the launcher's folder.
bool IsPlainName(std::u16string_view name) {
  // IsPlainText runs first, so back() never sees an empty name. Windows drops a final dot, and the
  // file would then bear another name than the one compared.
  if (!IsPlainText(name) || name == u"." || name == u".." || name.back() == u'.') return false;
  return name.find_first_of(u"\\/:*?\"<>|") == std::u16string_view::npos;
}

// The two parts of "A|B", trimmed; false without exactly one '|'.
bool SplitPair(std::u16string_view value, std::u16string& first, std::u16string& second) {
  // "a | b" gives "a" and "b"; "a|b|c" is refused. An empty half passes here and is caught by the
  // callers' checks of each part.
  const size_t bar = value.find(u'|');
  if (bar == std::u16string_view::npos || value.find(u'|', bar + 1) != std::u16string_view::npos) {
    return false;
  }
  first = Trimmed(value.substr(0, bar));
  second = Trimmed(value.substr(bar + 1));
  return true;
}

// The problem of one line, applied to settings when there is none.
std::optional<Problem> ReadLine(std::u16string_view line, LauncherSettings& settings) {
  // The first '=' splits the line, so a value may hold more of them: "title = A=B" has the value
  // "A=B".
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return Problem::kUnknownLine;
  std::u16string key(Trimmed(line.substr(0, equals)));
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  }
  const std::u16string_view value = Trimmed(line.substr(equals + 1));
  if (key == u"patch") {
    PatchVariant variant;
    if (!SplitPair(value, variant.script, variant.output)) return Problem::kPatchForm;
    if (!IsPlainName(variant.script) || !IsPlainName(variant.output)) return Problem::kBadName;
    // Two variants with one output would have two patchers writing the same file; names differing
    // only in case count as the same.
    for (const PatchVariant& earlier : settings.variants) {
      if (SamePath(earlier.output, variant.output)) return Problem::kSameOutput;
    }
    // Tested last, so a malformed line beyond the limit is reported for its form.
    if (settings.variants.size() == kMaxVariants) return Problem::kTooMany;
    settings.variants.push_back(std::move(variant));
    return std::nullopt;
  }
  if (key == u"title") {
    // An accepted title is never empty, so a filled one shows that an earlier line gave it.
    if (!settings.title.empty()) return Problem::kTwice;
    if (!IsPlainText(value)) return Problem::kBadText;
    settings.title = value;
    return std::nullopt;
  }
  if (key == u"filter") {
    if (!settings.filterText.empty()) return Problem::kTwice;
    std::u16string text, pattern;
    if (!SplitPair(value, text, pattern)) return Problem::kFilterForm;
    // Both parts are checked before either is stored, so filterText and filterPattern are set
    // together or not at all.
    if (!IsPlainText(text) || !IsPlainText(pattern)) return Problem::kBadText;
    settings.filterText = std::move(text);
    settings.filterPattern = std::move(pattern);
    return std::nullopt;
  }
  return Problem::kUnknownLine;
}

// A name between double quotes when it holds a blank, as the patcher's
// command line splits at blanks.
std::u16string Argument(const std::u16string& name) {
  // The names come through IsPlainName, which refuses double quotes and tabs, so nothing inside
  // needs escaping and the space is the only blank to look for.
  return name.find(u' ') == std::u16string::npos ? name : u"\"" + name + u"\"";
}

}  // namespace

// Keeps the backslash: "C:\k\l.exe" becomes "C:\k\". Without a backslash the path becomes empty,
// which LauncherMain treats as a failure.
void CutAfterLastBackslash(char16_t* path) {
  char16_t* end = path;
  for (char16_t* p = path; *p != u'\0'; ++p) {
    if (*p == u'\\') end = p + 1;
  }
  *end = u'\0';
}

void FormatPatcherParameters(const char16_t* chosenPath, const PatcherStart& start, char16_t* out,
                             size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  auto put = [&](char16_t c) {
    // One unit is kept back for the final NUL and text beyond that is dropped: with a capacity of
    // 4, "abcd" becomes "abc".
    if (n + 1 < capacity) out[n++] = c;
  };
  for (const char16_t* f = start.format; *f != u'\0'; ++f) {
    // Only "%s" is replaced; a '%' before anything else is copied as it stands. Reading f[1] is in
    // bounds, since f[0] is not the final NUL.
    if (f[0] == u'%' && f[1] == u's') {
      for (const char16_t* p = chosenPath; *p != u'\0'; ++p) put(*p);
      ++f;
    } else {
      put(*f);
    }
  }
  out[n] = u'\0';
}

bool ParseSettings(std::string_view bytes, kresp::Language language, LauncherSettings& settings,
                   std::u16string& problem) {
  const LauncherTexts& texts = TextsIn(language);
  // ReadLine's checks for repeated settings rely on empty fields at the start. After a false
  // return the settings hold what the earlier lines gave and are not to be used.
  settings = LauncherSettings();
  // A byte order mark left in place would become part of the first line's key.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t number = 0;
  while (!bytes.empty()) {
    // Counted before blank lines and comments are skipped, so the number is the one a text editor
    // shows.
    ++number;
    const size_t end = bytes.find('\n');
    // Without a final newline end is npos and substr takes all that is left, so the last line is
    // still read.
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::u16string text = kresp::Utf8ToUtf16(line);
    // A U+FFFD in the text counts as a failed conversion only if the line does not itself contain
    // that character's three bytes.
    std::optional<Problem> found;
    // Utf8ToUtf16 puts U+FFFD for each byte that is no UTF-8.
    if (text.find(u'\uFFFD') != std::u16string::npos &&
        line.find("\xEF\xBF\xBD") == std::string_view::npos) {
      found = Problem::kNotUtf8;
    } else {
      const std::u16string_view content = Trimmed(text);
      if (content.empty() || content.front() == u'#') continue;
      found = ReadLine(content, settings);
    }
    if (found) {
      problem = texts.lineBefore;
      for (char digit : std::to_string(number)) problem += static_cast<char16_t>(digit);
      problem += texts.lineAfter;
      problem += texts.problems[static_cast<int>(*found)];
      return false;
    }
  }
  if (settings.variants.empty()) {
    problem = texts.problems[static_cast<int>(Problem::kNoPatch)];
    return false;
  }
  return true;
}

// Returns -1 when its folder cannot be found, 1 when the settings are unusable, and 0 otherwise,
// also when the user cancels. Each early return shows a message first.
int LauncherMain(LauncherPlatform& platform) {
  char16_t modulePath[kModulePathCapacity] = {};
  char16_t chosenFile[kChosenFileCapacity] = {};
  char16_t parameters[kParametersCapacity] = {};
  const kresp::Language language = platform.UserLanguage();
  const LauncherTexts& texts = TextsIn(language);

  const uint32_t length = platform.GetModulePath(modulePath, kModulePathCapacity);
  // A length equal to the capacity means that the path was cut off, so it is refused as well.
  const bool gotPath = length != 0 && length < kModulePathCapacity;
  if (gotPath) CutAfterLastBackslash(modulePath);
  // A path without a backslash leaves no directory to run the patcher in.
  if (!gotPath || modulePath[0] == u'\0') {
    platform.ShowMessage(texts.pathFailedText, texts.pathFailedCaption, kMbOk);
    return -1;
  }

  // The variants and their parameter formats: the settings file's, or the
  // two fixed ones without it.
  LauncherSettings settings;
  // The two lists run in parallel: formats[i] starts the patcher that writes outputs[i].
  std::vector<std::u16string> formats, outputs;
  std::string bytes;
  const std::u16string settingsPath = std::u16string(modulePath) + kSettingsFileName;
  switch (platform.ReadSettingsFile(settingsPath.c_str(), bytes)) {
    case SettingsRead::kNone:
      for (const PatcherStart& start : kPatcherStarts) {
        formats.emplace_back(start.format);
        outputs.emplace_back(start.output);
      }
      break;
    // A file that exists but cannot be read stops the launcher, as falling back to the fixed
    // variants could run patches that its owner did not choose.
    case SettingsRead::kFailed:
      platform.ShowMessage(texts.problems[static_cast<int>(Problem::kCannotRead)],
                           texts.settingsCaption, kMbOk);
      return 1;
    case SettingsRead::kRead: {
      std::u16string problem;
      if (!ParseSettings(bytes, language, settings, problem)) {
        platform.ShowMessage(problem.c_str(), texts.settingsCaption, kMbOk);
        return 1;
      }
      for (const PatchVariant& variant : settings.variants) {
        // The "%s" stays in the text until FormatPatcherParameters puts the chosen path there; the
        // quotes around it allow for blanks in that path. A variant gives, for example, "%s"
        // fix.txt "my out.nes".
        formats.push_back(u"\"%s\" " + Argument(variant.script) + u" " + Argument(variant.output));
        outputs.push_back(variant.output);
      }
      break;
    }
  }
  // The dialog's list of pairs, each NUL-terminated, ended by one more NUL.
  std::u16string filter;
  if (settings.filterText.empty()) {
    // The length is found by walking the list, because assigning from the bare pointer would stop
    // at the first NUL.
    const char16_t* end = texts.filter;
    while (*end != u'\0') end += std::char_traits<char16_t>::length(end) + 1;
    filter.assign(texts.filter, end + 1);
  } else {
    // The NULs are added as single characters; as string literals they would count as empty and
    // add nothing.
    filter = settings.filterText + u'\0' + settings.filterPattern + u'\0' + u'\0';
  }
  const std::u16string title = settings.title.empty() ? texts.dialogTitle : settings.title;

  // The request only points to filter, title and chosenFile, so these must outlive the call. The
  // chosen path comes back in chosenFile.
  const OpenFileRequest request{filter.c_str(), chosenFile,    kChosenFileCapacity,
                                kInitialDir,    title.c_str(), kOfnFileMustExist};
  if (!platform.ChooseFile(request)) {
    platform.ShowMessage(texts.nothingDoneText, texts.confirmCaption, kMbOk);
    return 0;
  }
  // Checked against every output before the first start, so a refusal leaves no variant already
  // running.
  if (IsPatcherOutput(chosenFile, modulePath, outputs)) {
    platform.ShowMessage(texts.outputChosenText, texts.confirmCaption, kMbOk);
    return 0;
  }

  // Each text is built in the one buffer only once the request before it
  // has returned.
  for (size_t i = 0; i < formats.size(); ++i) {
    FormatPatcherParameters(chosenFile, PatcherStart{formats[i].c_str(), outputs[i].c_str()},
                            parameters, kParametersCapacity);
    platform.StartProgram(u"open", kPatcher, parameters, modulePath, kSwShowNormal);
  }
  return 0;
}
