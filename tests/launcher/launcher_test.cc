/*
 * Runs LauncherMain against a scripted platform and checks what it asked for, in what order and
 * with what texts. A test sets the fake's answers, calls LauncherMain, then reads the recorded
 * calls, dialogs, starts and boxes. The cases go from the two fixed patches through the settings
 * file that replaces them to long paths, failed steps and the refusal of a patch output as input.
 * The last two tests call the path and parameter functions directly.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "launcher.h"

namespace {

using namespace std::string_literals;

const std::u16string kPathFailedText =
    u"アプリケーションのパスが深すぎるかもしれません。\nもう少し浅いところに置けば動くかも。";
const std::u16string kPathFailedCaption = u"このアプリケーションのパス取得に失敗";
const std::u16string kNothingDone = u"処理は行われません";
const std::u16string kOutputChosen =
    u"選ばれたファイルはパッチの出力ファイルです。\n処理は行われません";
const std::u16string kConfirm = u"確認";

std::u16string Mmc3Parameters(const std::u16string& chosen) {
  return u"\"" + chosen + u"\" velmo_MMC3.kresp velmo_MMC3.nes";
}
std::u16string Mmc5Parameters(const std::u16string& chosen) {
  return u"\"" + chosen + u"\" velmo_MMC5.kresp velmo_MMC5.nes";
}

// Plays the four Windows operations as scripted and records every call.
class FakePlatform : public LauncherPlatform {
 public:
  struct Dialog {
    std::u16string filter;  // up to and with the NUL that ends the list
    bool fileEmpty;         // every unit of the chosen-file buffer NUL
    uint32_t maxFile;
    std::u16string initialDir, title;
    uint32_t flags;
  };
  struct Start {
    std::u16string verb, file, parameters, directory;
    int showCommand;
    // The address is kept beside the copied text so that a test can tell whether two requests
    // shared one buffer.
    const char16_t* parametersBuffer;
  };
  struct Box {
    std::u16string text, caption;
    uint32_t type;
  };

  // What the operations give.
  std::u16string modulePath = u"C:\\tools\\patch\\Tarnwick.exe";
  bool moduleFails = false;  // GetModuleFileNameW returns 0
  bool dialogChooses = true;
  std::u16string chosenPath = u"D:\\roms\\game.nes";
  intptr_t startResult = 42;
  std::optional<std::string> settingsFile;  // none: there is no such file
  bool settingsUnreadable = false;
  kresp::Language language = kresp::Language::kJapanese;

  // What the launcher did, in order.
  std::vector<std::string> calls;
  uint32_t moduleCapacity = 0;
  std::vector<Dialog> dialogs;
  std::vector<Start> starts;
  std::vector<Box> boxes;
  std::u16string settingsPath;

  uint32_t GetModulePath(char16_t* path, uint32_t capacity) override {
    calls.push_back("GetModuleFileNameW");
    moduleCapacity = capacity;
    if (moduleFails) return 0;
    // Like Windows: a path that does not fit is cut to capacity - 1
    // characters, and the capacity is returned.
    const size_t n = std::min<size_t>(modulePath.size(), capacity - 1);
    modulePath.copy(path, n);
    path[n] = u'\0';
    // With a capacity of 260, a path of 259 characters fits with its NUL and gives 259; a path of
    // 260 gives 260, which is how a caller sees that it was cut.
    return modulePath.size() >= capacity ? capacity : static_cast<uint32_t>(n);
  }

  bool ChooseFile(const OpenFileRequest& request) override {
    calls.push_back("GetOpenFileNameW");
    // The filter is a row of NUL-ended strings closed by an empty one, so its end has to be walked
    // to. For the Japanese filter the walk goes from 0 to 8, past 7 units and a NUL, then to 14,
    // past *.nes, where it meets the closing NUL; the copy is 15 units long.
    const char16_t* end = request.filter;
    while (*end != u'\0') end += std::char_traits<char16_t>::length(end) + 1;
    bool empty = true;
    // Checked before the answer is written below: the real dialog takes text already in this
    // buffer as the name to begin with.
    for (uint32_t i = 0; i < request.maxFile; ++i) empty = empty && request.file[i] == u'\0';
    dialogs.push_back({std::u16string(request.filter, end + 1), empty, request.maxFile,
                       request.initialDir, request.title, request.flags});
    if (!dialogChooses) return false;
    if (chosenPath.size() >= request.maxFile) return false;  // the dialog fails on it
    chosenPath.copy(request.file, chosenPath.size());
    request.file[chosenPath.size()] = u'\0';
    return true;
  }

  intptr_t StartProgram(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* directory, int showCommand) override {
    calls.push_back("ShellExecuteW");
    // parameters goes in twice, as a copy of the text and as a bare address. The copy survives
    // when the launcher reuses the buffer.
    starts.push_back({verb, file, parameters, directory, showCommand, parameters});
    return startResult;
  }

  void ShowMessage(const char16_t* text, const char16_t* caption, uint32_t type) override {
    calls.push_back("MessageBoxW");
    boxes.push_back({text, caption, type});
  }

  // The bytes are filled in only for kRead. This call and UserLanguage add nothing to calls, so
  // the expected call lists do not show them.
  SettingsRead ReadSettingsFile(const char16_t* path, std::string& bytes) override {
    settingsPath = path;
    if (settingsUnreadable) return SettingsRead::kFailed;
    if (!settingsFile) return SettingsRead::kNone;
    bytes = *settingsFile;
    return SettingsRead::kRead;
  }

  kresp::Language UserLanguage() override { return language; }
};

using Calls = std::vector<std::string>;
const Calls kBothStarted = {"GetModuleFileNameW", "GetOpenFileNameW", "ShellExecuteW",
                            "ShellExecuteW"};

TEST(LauncherMain, StartsMmc3ThenMmc5InItsOwnDirectory) {
  FakePlatform platform;
  EXPECT_EQ(LauncherMain(platform), 0);

  EXPECT_EQ(platform.calls, kBothStarted);
  EXPECT_EQ(platform.moduleCapacity, 260u);

  ASSERT_EQ(platform.dialogs.size(), 1u);
  const FakePlatform::Dialog& dialog = platform.dialogs[0];
  // The s suffix keeps the NULs inside the literal; a plain literal would be compared only up to
  // the first one.
  EXPECT_EQ(dialog.filter, u"NESファイル\0*.nes\0\0"s);
  EXPECT_TRUE(dialog.fileEmpty);
  EXPECT_EQ(dialog.maxFile, 260u);
  EXPECT_EQ(dialog.initialDir, u"./");
  EXPECT_EQ(dialog.title, u"パッチを当てるファイルを選んでください");
  EXPECT_EQ(dialog.flags, 0x1000u);

  // The directory is the launcher's own, not the current one ("./"), which
  // the dialog may have moved to the image's folder.
  ASSERT_EQ(platform.starts.size(), 2u);
  const std::u16string chosen = u"D:\\roms\\game.nes";
  const std::u16string expected[] = {Mmc3Parameters(chosen), Mmc5Parameters(chosen)};
  for (size_t i = 0; i < 2; ++i) {
    const FakePlatform::Start& start = platform.starts[i];
    EXPECT_EQ(start.verb, u"open");
    EXPECT_EQ(start.file, u"KRESP.exe");
    EXPECT_EQ(start.parameters, expected[i]);
    EXPECT_EQ(start.directory, u"C:\\tools\\patch\\");
    EXPECT_EQ(start.showCommand, 1);
  }
  // One buffer for both texts, holding the MMC3 text while the first request
  // runs: the MMC5 text is built only after it has returned.
  EXPECT_EQ(platform.starts[0].parametersBuffer, platform.starts[1].parametersBuffer);
  EXPECT_TRUE(platform.boxes.empty());
  // The settings file it looked for stands beside it.
  EXPECT_EQ(platform.settingsPath, u"C:\\tools\\patch\\Tarnwick.txt");
}

TEST(LauncherMain, SpeaksEnglishToAUserWhoDoesNotReadJapanese) {
  FakePlatform platform;
  platform.language = kresp::Language::kEnglish;
  platform.dialogChooses = false;
  EXPECT_EQ(LauncherMain(platform), 0);
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_EQ(platform.dialogs[0].filter, u"NES images (*.nes)\0*.nes\0\0"s);
  EXPECT_EQ(platform.dialogs[0].title, u"Choose the file to patch");
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"Nothing was done.");
  EXPECT_EQ(platform.boxes[0].caption, u"Confirmation");

  // The same fake runs a second time and its records add up, so back() is the box of this second
  // run.
  platform.moduleFails = true;
  EXPECT_EQ(LauncherMain(platform), -1);
  EXPECT_EQ(platform.boxes.back().caption, u"The launcher's path could not be found");
}

// An author's settings: a byte order mark, CR LF, comments, blanks around
// the parts, a name with a blank, any case in the keys.
const char kAuthorSettings[] =
    "\xEF\xBB\xBF# Tarnwick for the Kestrel translation\r\n"
    "\r\n"
    "Title = Choose your Kestrel (USA) image\r\n"
    "filter=SNES images|*.sfc;*.smc\r\n"
    "patch = kestrel-en.kresp | Kestrel (English).sfc\r\n"
    "  # the hard mode as well\r\n"
    "PATCH=kestrel-hard.kresp|kestrel-hard.sfc\r\n"
    "patch=\xE3\x82\xB1\xE3\x82\xB9.kresp|\xE3\x82\xB1\xE3\x82\xB9.sfc";

TEST(LauncherMain, RunsTheVariantsOfItsSettingsFileInTheirOrder) {
  FakePlatform platform;
  platform.settingsFile = kAuthorSettings;
  EXPECT_EQ(LauncherMain(platform), 0);
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_EQ(platform.dialogs[0].filter, u"SNES images\0*.sfc;*.smc\0\0"s);
  EXPECT_EQ(platform.dialogs[0].title, u"Choose your Kestrel (USA) image");
  ASSERT_EQ(platform.starts.size(), 3u);
  const std::u16string chosen = u"\"D:\\roms\\game.nes\" ";
  // The blanks around the bar are dropped, but those inside Kestrel (English).sfc belong to the
  // name, so that name is quoted; names without blanks stay bare.
  EXPECT_EQ(platform.starts[0].parameters, chosen + u"kestrel-en.kresp \"Kestrel (English).sfc\"");
  EXPECT_EQ(platform.starts[1].parameters, chosen + u"kestrel-hard.kresp kestrel-hard.sfc");
  EXPECT_EQ(platform.starts[2].parameters, chosen + u"ケス.kresp ケス.sfc");
  for (const FakePlatform::Start& start : platform.starts) {
    EXPECT_EQ(start.file, u"KRESP.exe");
    EXPECT_EQ(start.directory, u"C:\\tools\\patch\\");
  }
  EXPECT_TRUE(platform.boxes.empty());
}

TEST(LauncherMain, RefusesTheOutputsOfItsSettingsNotTheFixedOnes) {
  FakePlatform platform;
  platform.settingsFile = "patch=a.kresp|Out.sfc\n";
  platform.chosenPath = u"C:\\tools\\patch\\out.SFC";
  EXPECT_EQ(LauncherMain(platform), 0);
  EXPECT_TRUE(platform.starts.empty());
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, kOutputChosen);

  FakePlatform fixedName;
  fixedName.settingsFile = "patch=a.kresp|Out.sfc\n";
  fixedName.chosenPath = u"C:\\tools\\patch\\velmo_MMC3.nes";
  EXPECT_EQ(LauncherMain(fixedName), 0);
  // With a settings file the fixed outputs are no longer written, so velmo_MMC3.nes is an ordinary
  // input, and the single patch= line gives a single start.
  EXPECT_EQ(fixedName.starts.size(), 1u);
}

TEST(LauncherMain, AMalformedSettingsFileIsNamedAndNothingIsAsked) {
  // Each row pairs a settings file with the message it must give; lines count from 1. An empty
  // output after the bar is a bad name, while a missing or second bar breaks the form
  // SCRIPT|OUTPUT. The 101 characters are one over the limit, o.nes and O.NES count as one output,
  // and the byte 82 cannot begin a UTF-8 character. Without a patch= line the whole file is at
  // fault, so no line is named.
  const struct {
    std::string file;
    std::u16string text;
  } cases[] = {
      {"patch=a.kresp|a.nes\nscript=b.kresp\n",
       u"Tarnwick.txt, line 2: the line is neither patch=, title= nor filter=."},
      {"velmo.kresp velmo.nes",
       u"Tarnwick.txt, line 1: the line is neither patch=, title= nor filter=."},
      {"patch=a.kresp", u"Tarnwick.txt, line 1: patch= takes SCRIPT|OUTPUT."},
      {"patch=a.kresp|b.nes|c.nes", u"Tarnwick.txt, line 1: patch= takes SCRIPT|OUTPUT."},
      {"patch=a.kresp|",
       u"Tarnwick.txt, line 1: a file name is a plain name in the launcher's "
       u"folder, of at most 100 characters, without \\ / : * ? \" < > |."},
      {"patch=..\\a.kresp|b.nes",
       u"Tarnwick.txt, line 1: a file name is a plain name in the "
       u"launcher's folder, of at most 100 characters, without \\ / : "
       u"* ? \" < > |."},
      {"patch=a.kresp|" + std::string(101, 'x'),
       u"Tarnwick.txt, line 1: a file name is a plain name in the launcher's folder, of at most "
       u"100 characters, without \\ / : * ? \" < > |."},
      {"patch=a.kresp|o.nes\r\npatch=b.kresp|O.NES\r\n",
       u"Tarnwick.txt, line 2: this output is named on an earlier line too."},
      {"filter=*.sfc\npatch=a|b",
       u"Tarnwick.txt, line 1: filter= takes TEXT|PATTERNS, such as "
       u"SNES images|*.sfc;*.smc."},
      {"title=A\ntitle=B\npatch=a|b",
       u"Tarnwick.txt, line 2: title= and filter= may be given only once."},
      {"title=\npatch=a|b",
       u"Tarnwick.txt, line 1: the text is empty, longer than 100 "
       u"characters or holds a control character."},
      {"patch=a|b\n\x82\xA0=x", u"Tarnwick.txt, line 2: the line is not UTF-8 text."},
      {"", u"Tarnwick.txt has no patch= line."},
      {"# nothing but a comment\r\n", u"Tarnwick.txt has no patch= line."},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.language = kresp::Language::kEnglish;
    platform.settingsFile = c.file;
    EXPECT_EQ(LauncherMain(platform), 1) << c.file;
    // The settings file is looked for beside the launcher, so the launcher's own path has to be
    // fetched first.
    EXPECT_EQ(platform.calls, (Calls{"GetModuleFileNameW", "MessageBoxW"})) << c.file;
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, c.text) << c.file;
    EXPECT_EQ(platform.boxes[0].caption, u"Error in the settings file");
  }
  std::string many;
  for (int i = 0; i < 17; ++i) many += "patch=a.kresp|o" + std::to_string(i) + ".nes\n";
  FakePlatform tooMany;
  tooMany.settingsFile = many;
  EXPECT_EQ(LauncherMain(tooMany), 1);
  ASSERT_EQ(tooMany.boxes.size(), 1u);
  EXPECT_EQ(tooMany.boxes[0].text, u"Tarnwick.txt の 17 行目：patch= は 16 行までです。");
  EXPECT_EQ(tooMany.boxes[0].caption, u"設定ファイルの誤り");
}

TEST(LauncherMain, AnUnreadableSettingsFileStopsTheLauncher) {
  FakePlatform platform;
  // Unlike a missing file, which leaves the fixed patches in force, a file that cannot be read
  // ends the run with 1.
  platform.settingsUnreadable = true;
  EXPECT_EQ(LauncherMain(platform), 1);
  EXPECT_EQ(platform.calls, (Calls{"GetModuleFileNameW", "MessageBoxW"}));
  EXPECT_EQ(platform.boxes[0].text, u"Tarnwick.txt が読めません。");
}

// A readable, stable test name for the index-th path of a table: the index,
// then the path's ASCII letters and digits, every other run of characters as
// one underscore.
std::string PathCaseName(size_t index, const std::u16string& path) {
  // GoogleTest wants these names unique and made of ASCII letters, digits and underscores; the
  // index in front keeps apart paths that reduce to the same letters.
  std::string name = "Case" + std::to_string(index) + "_";
  for (char16_t c : path) {
    // The range test must come first: isalnum is defined only for the values of an unsigned char
    // and EOF, and a UTF-16 unit can be larger.
    const bool plain = c < 0x80 && std::isalnum(static_cast<int>(c));
    if (plain) {
      name += static_cast<char>(c);
    } else if (name.back() != '_') {
      // One underscore stands for a whole run, so index 0 with D:\my roms\Super Game (J) [!].nes
      // gives Case0_D_my_roms_Super_Game_J_nes.
      name += '_';
    }
  }
  // The index stands at the front, so cutting to 48 characters does not make two names equal.
  return name.substr(0, 48);
}

// The chosen path reaches the patcher unchanged between double quotes.
class ChosenPathTest : public testing::TestWithParam<std::u16string> {};

TEST_P(ChosenPathTest, IsQuotedUnchangedInBothParameterTexts) {
  FakePlatform platform;
  platform.modulePath = u"C:\\Program Files\\Patch Kit\\Tarnwick.exe";
  platform.chosenPath = GetParam();
  EXPECT_EQ(LauncherMain(platform), 0);
  ASSERT_EQ(platform.calls, kBothStarted);
  EXPECT_EQ(platform.starts[0].parameters, Mmc3Parameters(GetParam()));
  EXPECT_EQ(platform.starts[1].parameters, Mmc5Parameters(GetParam()));
  EXPECT_EQ(platform.starts[0].directory, u"C:\\Program Files\\Patch Kit\\");
}

// The %s in the network path must pass as plain text, not as a format directive. The last path has
// 3 + 252 + 4 characters, which with the NUL fill the buffer of 260.
INSTANTIATE_TEST_SUITE_P(Paths, ChosenPathTest,
                         testing::Values(u"D:\\my roms\\Super Game (J) [!].nes",
                                         u"E:\\ゲーム\\表示 テスト.nes",
                                         u"\\\\server\\share\\a%sb.nes",
                                         // The longest path the dialog can give: 259 characters.
                                         u"D:\\" + std::u16string(252, u'x') + u".nes"),
                         [](const auto& info) { return PathCaseName(info.index, info.param); });

TEST(LauncherMain, ModulePathOfFullCapacityMinusOneIsUsed) {
  FakePlatform platform;
  // 3 + 243 + 1 characters make a directory of 247, and the 12 of Tarnwick.exe bring the path to
  // 259, the longest that fits a buffer of 260 with its NUL.
  const std::u16string directory = u"C:\\" + std::u16string(243, u'd') + u"\\";
  platform.modulePath = directory + u"Tarnwick.exe";
  ASSERT_EQ(platform.modulePath.size(), 259u);
  EXPECT_EQ(LauncherMain(platform), 0);
  ASSERT_EQ(platform.calls, kBothStarted);
  EXPECT_EQ(platform.starts[1].directory, directory);
}

struct ModuleFailureCase {
  const char* name;
  bool fails;
  std::u16string path;
};

class ModulePathFailureTest : public testing::TestWithParam<ModuleFailureCase> {};

// The causes end alike, before any dialog; -1 sets them apart from the 1 of a settings error and
// the 0 of a cancelled run.
TEST_P(ModulePathFailureTest, ShowsThePathBoxAndReturnsMinusOne) {
  FakePlatform platform;
  platform.moduleFails = GetParam().fails;
  platform.modulePath = GetParam().path;
  EXPECT_EQ(LauncherMain(platform), -1);
  EXPECT_EQ(platform.calls, (Calls{"GetModuleFileNameW", "MessageBoxW"}));
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, kPathFailedText);
  EXPECT_EQ(platform.boxes[0].caption, kPathFailedCaption);
  EXPECT_EQ(platform.boxes[0].type, 0u);
}

// In TooDeep the path has 3 + 300 + 13 = 316 characters, so the fake cuts it and returns 260. In
// NoBackslash the call succeeds, but the path holds no backslash and so gives no directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModulePathFailureTest,
    testing::Values(ModuleFailureCase{"Fails", true, u"C:\\tools\\Tarnwick.exe"},
                    ModuleFailureCase{"TooDeep", false,
                                      u"C:\\" + std::u16string(300, u'd') + u"\\Tarnwick.exe"},
                    ModuleFailureCase{"NoBackslash", false, u"Tarnwick.exe"}),
    [](const testing::TestParamInfo<ModuleFailureCase>& info) { return info.param.name; });

TEST(LauncherMain, CancelledOrFailedDialogStartsNothing) {
  FakePlatform cancelled;
  cancelled.dialogChooses = false;
  FakePlatform tooLong;  // the dialog fails on a path of 260 characters
  // 3 + 253 + 4 = 260 characters leave no room for the NUL, so ChooseFile returns false just as it
  // does on a cancel, and the launcher answers both alike.
  tooLong.chosenPath = u"D:\\" + std::u16string(253, u'x') + u".nes";

  for (FakePlatform* platform : {&cancelled, &tooLong}) {
    EXPECT_EQ(LauncherMain(*platform), 0);
    EXPECT_EQ(platform->calls, (Calls{"GetModuleFileNameW", "GetOpenFileNameW", "MessageBoxW"}));
    ASSERT_EQ(platform->boxes.size(), 1u);
    EXPECT_EQ(platform->boxes[0].text, kNothingDone);
    EXPECT_EQ(platform->boxes[0].caption, kConfirm);
    EXPECT_EQ(platform->boxes[0].type, 0u);
  }
}

TEST(LauncherMain, FailedStartRequestsAreNotReported) {
  FakePlatform platform;
  platform.startResult = 2;  // SE_ERR_FNF: KRESP.exe is missing
  EXPECT_EQ(LauncherMain(platform), 0);
  EXPECT_EQ(platform.calls, kBothStarted);
  EXPECT_TRUE(platform.boxes.empty());
}

// Choosing an output file would let one patcher write it while the other
// reads it; the launcher refuses such a choice.
struct OutputChoiceCase {
  std::u16string modulePath;
  std::u16string chosen;
  bool refused;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type; without
// it a failing case would be shown as raw bytes.
void PrintTo(const OutputChoiceCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.chosen);
}

class OutputChoiceTest : public testing::TestWithParam<OutputChoiceCase> {};

TEST_P(OutputChoiceTest, RefusesOnlyTheOutputsInTheLauncherDirectory) {
  FakePlatform platform;
  platform.modulePath = GetParam().modulePath;
  platform.chosenPath = GetParam().chosen;
  // A refusal returns 0 too, so the recorded calls are what tells the two outcomes apart.
  EXPECT_EQ(LauncherMain(platform), 0);
  if (GetParam().refused) {
    EXPECT_EQ(platform.calls, (Calls{"GetModuleFileNameW", "GetOpenFileNameW", "MessageBoxW"}));
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, kOutputChosen);
    EXPECT_EQ(platform.boxes[0].caption, kConfirm);
    EXPECT_EQ(platform.boxes[0].type, 0u);
  } else {
    EXPECT_EQ(platform.calls, kBothStarted);
    EXPECT_TRUE(platform.boxes.empty());
  }
}

// The refused rows differ from an output at most in letter case. Ł and ł are U+0141 and U+0142, an
// odd capital; Ā and ā are U+0100 and U+0101, an even one. Ą (U+0104) and ă (U+0103) are
// neighbours but different letters, so those directories differ. The other accepted rows lie one
// folder up or down, have another file name, or differ in one kana.
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputChoiceTest,
    testing::Values(
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe", u"C:\\Tools\\Patch\\velmo_MMC3.nes",
                         true},
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe", u"c:\\tools\\PATCH\\VELMO_mmc5.NES",
                         true},
        OutputChoiceCase{u"C:\\Ürün\\Игры\\Ωmega\\ｋｉｔ\\Tarnwick.exe",
                         u"c:\\üRÜN\\иГРЫ\\ωMEGA\\ＫＩＴ\\velmo_mmc3.nes", true},
        OutputChoiceCase{u"C:\\ゲーム\\Tarnwick.exe", u"C:\\ゲーム\\velmo_MMC5.nes", true},
        // Latin Extended-A pairs capitals with the even units in one range
        // and with the odd ones in the next.
        OutputChoiceCase{u"C:\\Łódź\\Ādam\\Tarnwick.exe", u"C:\\łÓDŹ\\āDAM\\velmo_MMC3.nes", true},
        OutputChoiceCase{u"C:\\Ą\\Tarnwick.exe", u"C:\\ă\\velmo_MMC3.nes", false},
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe", u"C:\\Tools\\velmo_MMC3.nes", false},
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe",
                         u"C:\\Tools\\Patch\\sub\\velmo_MMC5.nes", false},
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe", u"C:\\Tools\\Patch\\velmo_MMC3.nes.nes",
                         false},
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe", u"C:\\Tools\\Patch\\velmo_MMC4.nes",
                         false},
        OutputChoiceCase{u"C:\\Tools\\Patch\\Tarnwick.exe", u"C:\\Tools\\Patch\\velmo_MMC.nes",
                         false},
        OutputChoiceCase{u"C:\\ゲーム\\Tarnwick.exe", u"C:\\ゲーヌ\\velmo_MMC3.nes", false}),
    [](const auto& info) { return PathCaseName(info.index, info.param.chosen); });

TEST(CutAfterLastBackslash, KeepsThePathUpToItsLastBackslash) {
  // 表 and ソ end in the byte 5C, the backslash, when written in Shift_JIS; as UTF-16 units they are
  // no separators, and their row expects them kept whole. Without a backslash nothing is left of
  // the path.
  const struct {
    std::u16string path, expected;
  } cases[] = {
      {u"C:\\tools\\patch\\launch.exe", u"C:\\tools\\patch\\"},
      {u"C:\\a\\b\\c\\d\\e.exe", u"C:\\a\\b\\c\\d\\"},
      {u"C:\\tools/patch/launch.exe", u"C:\\"},  // a slash does not separate
      {u"C:\\dir\\", u"C:\\dir\\"},
      {u"\\\\server\\share\\launch.exe", u"\\\\server\\share\\"},
      {u"C:\\表示\\ソフト\\launch.exe", u"C:\\表示\\ソフト\\"},
      {u"launch.exe", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    std::u16string buffer = c.path;
    CutAfterLastBackslash(buffer.data());
    // The cut happens inside the buffer and leaves the string's size alone, so the text is read
    // anew through c_str(), up to its NUL.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
}

TEST(FormatPatcherParameters, CutsWhatDoesNotFitAndEndsWithNul) {
  char16_t out[6];
  // The marks show how far the function writes: a count of 5 gives four characters and the NUL,
  // and out[5] must keep its mark.
  std::fill(std::begin(out), std::end(out), u'?');
  FormatPatcherParameters(u"D:\\roms\\game.nes", kPatcherStarts[1], out, 5);
  EXPECT_EQ(std::u16string(out), u"\"D:\\");
  EXPECT_EQ(out[5], u'?');
}

}  // namespace
