#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bps.h"
#include "checksum.h"
#include "make_script.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "path_names.h"
#include "run_state.h"
#include "script_runner.h"
#include "shift_jis.h"
#include "test_support.h"

namespace kresp {

namespace {

std::span<const uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::vector<std::string> Lines(const std::string& script) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < script.size();) {
    const size_t end = script.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at the end";
    if (end == std::string::npos) break;
    lines.push_back(script.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The lines from \hash_pre on: what the script does.
std::vector<std::string> Commands(const std::string& script) {
  std::vector<std::string> lines = Lines(script);
  auto first = lines.begin();
  while (first != lines.end() && first->rfind("\\hash_pre ", 0) != 0) ++first;
  return std::vector<std::string>(first, lines.end());
}

std::string HashLine(const char* keyword, const std::string& image) {
  char value[8];
  std::snprintf(value, sizeof value, "%06X",
                ImageHash(Span(image).data(), static_cast<int32_t>(image.size())));
  return std::string(keyword) + " " + value;
}

std::string Text(const MadeScript& made) { return std::string(ScriptTextOf(made)); }

MadeScript Make(const std::string& original, const std::string& modified,
                const MakeOptions& options = {}) {
  MemoryConsole console;
  return MakeScript(console, Span(original), Span(modified), options);
}

TEST(AppendDataLinesTest, ThirtyTwoBytesALineInUpperCaseDigits) {
  std::string script;
  AppendDataLines(script, Span(Counting(33) + "\xab"));
  const std::vector<std::string> lines = Lines(script);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\\\\000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  EXPECT_EQ(lines[1], "\\\\20AB");
}

// Past the IPS patch's reach, the image grows by \insert with the tail's
// most common byte, and \write_i blocks write what still differs; changes
// fewer than 16 bytes apart share a block.
TEST(MakeScriptTest, BeyondTheReachInsertThenWriteBlocks) {
  const std::string original = Counting(40);
  std::string modified = original + std::string(20, '\x77') + "\x01";
  modified[36] = 'a';
  modified[38] = 'b';
  modified[55] = 'c';
  MakeOptions options;
  options.ipsReach = 36;
  const std::vector<std::string> expected = {HashLine("\\hash_pre", original),
                                             "\\insert 28 15 77",
                                             "\\write_i 24 3",
                                             "\\\\612562",
                                             "\\eod",
                                             "\\write_i 37 6",
                                             "\\\\637777777701",
                                             "\\eod",
                                             HashLine("\\hash_res", modified)};
  EXPECT_EQ(Commands(Text(Make(original, modified, options))), expected);
}

// The \write_i blocks, found a word at a time, against the plain byte loop
// over the image as the IPS patch leaves it (modified's bytes up to the
// reach, original's after them, the fill past its end): pairs whose changes
// lie just before and after original's end, the reach and 8-byte edges,
// with gaps of 15, 16 and 17 bytes between them.
TEST(MakeScriptTest, WriteBlocksMatchTheByteLoop) {
  constexpr size_t kReach = 19;
  for (size_t originalSize : {20u, 23u, 24u, 25u, 40u, 64u}) {
    for (size_t grown : {0u, 1u, 7u, 8u, 9u, 33u}) {
      for (size_t gap : {15u, 16u, 17u}) {
        const std::string original = Counting(originalSize);
        std::string modified = original + std::string(grown, '\x55');
        for (size_t at : {kReach, kReach + 1 + gap, originalSize - 1, originalSize + gap}) {
          if (at < modified.size()) modified.replace(at, 1, 1, '\xEE');
        }
        if (grown > 2) modified.rbegin()[1] = '\x01';
        MakeOptions options;
        options.ipsReach = kReach;
        SCOPED_TRACE(testing::Message() << originalSize << " " << grown << " " << gap);

        const uint8_t fill = '\x55';
        auto held = [&](size_t i) {
          return i < original.size() ? static_cast<uint8_t>(original[i]) : fill;
        };
        std::vector<std::string> expected;
        for (size_t at = kReach; at < modified.size();) {
          if (static_cast<uint8_t>(modified[at]) == held(at)) {
            ++at;
            continue;
          }
          size_t end = at + 1;
          for (size_t i = end; i < modified.size() && i < end + 16; ++i) {
            if (static_cast<uint8_t>(modified[i]) != held(i)) end = i + 1;
          }
          char line[32];
          std::snprintf(line, sizeof line, "\\write_i %zX %zX", at, end - at);
          expected.push_back(line);
          at = end;
        }
        std::vector<std::string> blocks;
        for (const std::string& line : Commands(Text(Make(original, modified, options)))) {
          if (line.rfind("\\write_i ", 0) == 0) blocks.push_back(line);
        }
        EXPECT_EQ(blocks, expected);
      }
    }
  }
}

TEST(MakeScriptTest, EqualFilesGiveNoChangeBlock) {
  const std::vector<std::string> expected = {HashLine("\\hash_pre", Counting(40)),
                                             HashLine("\\hash_res", Counting(40))};
  EXPECT_EQ(Commands(Text(Make(Counting(40), Counting(40)))), expected);
}

// Header lines name the files without their folders and never begin with a
// backslash; a character Shift_JIS lacks and a control character stay visible.
TEST(MakeScriptTest, HeaderNamesTheFilesVisibly) {
  MakeOptions options;
  options.originalName = "games/x\xe2\x82\xac.nes";  // "x€.nes"
  options.modifiedName = "dir/new\n\xe3\x81\x82.nes";
  const std::vector<std::string> lines = Lines(Text(Make("a", "b", options)));
  ASSERT_GE(lines.size(), 8u);
  std::string shownOriginal, shownModified;
  ASSERT_TRUE(Utf8ToShiftJis("x\\u{20AC}.nes", shownOriginal));
  ASSERT_TRUE(Utf8ToShiftJis("new\\x0A\xe3\x81\x82.nes", shownModified));
  EXPECT_EQ(lines[1], Fill(msg::kScriptOriginal.ja, shownOriginal));
  EXPECT_EQ(lines[7], Fill(msg::kScriptModified.ja, shownModified));
  // The identity lines come after the free text and name the files alike.
  size_t identity = 0;
  while (identity < lines.size() && !lines[identity].starts_with("\\id_")) ++identity;
  for (size_t i = 0; i < identity; ++i) {
    EXPECT_TRUE(lines[i].empty() || lines[i][0] != '\\') << lines[i];
  }
  ASSERT_LT(identity + 1, lines.size());
  EXPECT_TRUE(lines[identity].starts_with("\\id_original 1 "));
  EXPECT_TRUE(lines[identity].ends_with(" " + shownOriginal));
  EXPECT_TRUE(lines[identity + 1].starts_with("\\id_modified 1 "));
  EXPECT_TRUE(lines[identity + 1].ends_with(" " + shownModified));
}

// The header is written in the author's language, and kresp reads the same
// commands after it.
TEST(MakeScriptTest, AnEnglishAuthorGetsAnEnglishHeader) {
  MakeOptions options;
  options.originalName = "a.nes";
  options.modifiedName = "b.nes";
  MemoryConsole console;
  console.language = Language::kEnglish;
  const std::string script = Text(MakeScript(console, Span("a"), Span("b"), options));
  const std::vector<std::string> lines = Lines(script);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], msg::kScriptHeader.en);
  EXPECT_EQ(lines[1], Fill(msg::kScriptOriginal.en, "a.nes"));
  // CRC-32, MD5 and SHA-1 of "a".
  EXPECT_EQ(lines[4], Fill(msg::kScriptCrc32.en, "E8B7BE43"));
  EXPECT_EQ(lines[5], Fill(msg::kScriptMd5.en, "0cc175b9c0f1b6a831c399e269772661"));
  EXPECT_EQ(lines[6], Fill(msg::kScriptSha1.en, "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"));
  EXPECT_EQ(lines[7], Fill(msg::kScriptModified.en, "b.nes"));
  // The commands begin on the first line that begins with \hash_pre.
  const std::string japanese = Text(Make("a", "b", options));
  EXPECT_EQ(script.substr(script.find("\n\\hash_pre")),
            japanese.substr(japanese.find("\n\\hash_pre")));
}

TEST(MakeScriptTest, IpsFileIsNamedByItsBaseName) {
  MakeOptions options;
  options.ipsPath = "out/fix.ips";
  options.scriptPath = "./out/fix.kresp";
  const MadeScript made = Make("a", "b", options);
  const std::vector<std::string> expected = {"\\hash_pre 000000", "\\ips_o fix.ips",
                                             "\\hash_res 000000"};
  EXPECT_EQ(Commands(Text(made)), expected);
  EXPECT_EQ(std::string(made.patch.begin(), made.patch.end()), std::string("PATCH\0\0\0\0\x01"
                                                                           "bEOF",
                                                                           14));
}

// A BPS file that the script applies between the check values; it may
// shorten the image, carries the comments as its metadata, and its script
// gives MODIFIED through the runner.
TEST(MakeScriptTest, BpsFileIsAppliedBetweenTheCheckValues) {
  const std::string original = "the king found the sword of gold in the castle, north door";
  const struct {
    std::string modified;
    std::vector<std::string> comments;
    std::string metadata;
  } cases[] = {
      {"the castle, north door: the king found the sword of gold", {}, ""},
      {"the king", {"Fix 1.0", "by me"}, "Fix 1.0\nby me"},
      {original + original, {"x"}, "x"},
  };
  for (const auto& c : cases) {
    MakeOptions options;
    options.bpsPath = "out/fix.bps";
    options.scriptPath = "out/fix.kresp";
    options.comments = c.comments;
    const MadeScript made = Make(original, c.modified, options);
    std::vector<std::string> expected;
    for (const std::string& comment : c.comments) expected.push_back("\\comment " + comment);
    const std::vector<std::string> lines = Lines(Text(made));
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{HashLine("\\hash_pre", original), "\\bps_o fix.bps",
                                              HashLine("\\hash_res", c.modified)}));
    MemoryFileSystem files;
    files.files["original.bin"].assign(original.begin(), original.end());
    const std::string script = Text(made);
    files.files["fix.kresp"].assign(script.begin(), script.end());
    files.files["fix.bps"] = made.patch;
    MemoryConsole console;
    kresp::Run run(console, files);
    DoKRESP(run, "original.bin", "fix.kresp", "out.bin");
    EXPECT_EQ(files.files["out.bin"], std::vector<uint8_t>(c.modified.begin(), c.modified.end()));
    for (const std::string& line : expected) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(ReadBps(made.patch.data(), static_cast<int32_t>(made.patch.size())).metadata,
              c.metadata);
  }
}

// The one rule for a name's folders, which the maker and the checker share:
// on POSIX only '/' parts folders, and a backslash is a byte of the name.
TEST(PathNamesTest, OnlySlashesPartFoldersOnPosix) {
  EXPECT_EQ(FolderLength("dir\\sub/a\\b.nes"), 8u);
  EXPECT_EQ(BaseName("dir\\sub/a\\b.nes"), "a\\b.nes");
  EXPECT_EQ(BaseName("c:a.nes"), "c:a.nes");
  EXPECT_EQ(FolderLength("a.nes"), 0u);
  EXPECT_EQ(BaseName("dir/"), "");
}

struct RefusalCase {
  const char* name;
  std::string original;
  std::string modified;
  MakeOptions options;
  const char* text;
  std::string context;  // printed before the refusal
};

class MakeScriptRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MakeScriptRefusalTest, RefusesBeforeMaking) {
  const RefusalCase& c = GetParam();
  MemoryConsole console;
  EXPECT_EQ(ErrorOf([&] { MakeScript(console, Span(c.original), Span(c.modified), c.options); }),
            c.text);
  EXPECT_EQ(console.output, c.context);
}

MakeOptions WithComment(std::string comment) {
  MakeOptions options;
  options.comments = {"fine", std::move(comment)};
  return options;
}

MakeOptions WithIps(std::string path) {
  MakeOptions options;
  options.ipsPath = std::move(path);
  return options;
}

MakeOptions WithBps(std::string path) {
  MakeOptions options;
  options.bpsPath = std::move(path);
  return options;
}

const std::string kLongComment(2096, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeScriptRefusalTest,
    ::testing::Values(
        RefusalCase{"Shorter", "ab", "a", {}, msg::kMakeShorter.ja, ""},
        RefusalCase{"EmptyOriginal", "", "a", {}, msg::kMakeOriginalEmpty.ja, ""},
        RefusalCase{"CommentNotShiftJis", "a", "b", WithComment("\xf0\x9f\x98\x80"),
                    msg::kMakeCommentNotShiftJis.ja,
                    "--comment \xf0\x9f\x98\x80\n"
                    "Shift_JIS \x82\xc5\x8f\x91\x82\xaf\x82\xc8\x82\xa2\x95\xb6"
                    "\x8e\x9a\x81\x46\xf0\x9f\x98\x80 (U+1F600)\n"},
        RefusalCase{"CommentWithLineFeed", "a", "b", WithComment("a\nb"),
                    msg::kMakeCommentControl.ja, "--comment a\nb\n"},
        RefusalCase{"CommentWithCtrlZ", "a", "b", WithComment("a\x1a"), msg::kMakeCommentControl.ja,
                    "--comment a\x1a\n"},
        RefusalCase{"BlankComment", "a", "b", WithComment(" \t "), msg::kMakeCommentEmpty.ja,
                    "--comment  \t \n"},
        RefusalCase{"CommentLongerThanALinePiece", "a", "b", WithComment(kLongComment),
                    msg::kMakeCommentTooLong.ja, "--comment " + kLongComment + "\n"},
        RefusalCase{"IpsNameWithBlank", "a", "b", WithIps("my fix.ips"), msg::kMakeIpsNameBad.ja,
                    "--ips my fix.ips\n"},
        RefusalCase{"IpsNameNotAscii", "a", "b", WithIps("\xe3\x81\x82.ips"),
                    msg::kMakeIpsNameBad.ja, "--ips \xe3\x81\x82.ips\n"},
        RefusalCase{"IpsPathWithoutName", "a", "b", WithIps("out/"), msg::kMakeIpsNameBad.ja,
                    "--ips out/\n"},
        // kresp lowers the name; Windows cannot hold the others.
        RefusalCase{"IpsNameWithCapitals", "a", "b", WithIps("Velmo_Fix.IPS"),
                    msg::kMakeIpsNameCapitals.ja, "--ips Velmo_Fix.IPS\n"},
        RefusalCase{"IpsNameWithStar", "a", "b", WithIps("fix*.ips"), msg::kMakeIpsNameWindows.ja,
                    "--ips fix*.ips\n"},
        RefusalCase{"IpsNameWithQuote", "a", "b", WithIps("fix\".ips"), msg::kMakeIpsNameWindows.ja,
                    "--ips fix\".ips\n"},
        RefusalCase{"IpsNameEndingInDot", "a", "b", WithIps("fix."), msg::kMakeIpsNameWindows.ja,
                    "--ips fix.\n"},
        RefusalCase{"IpsNameOfDevice", "a", "b", WithIps("nul.ips"), msg::kMakeIpsNameWindows.ja,
                    "--ips nul.ips\n"},
        RefusalCase{"IpsNameOfNumberedDevice", "a", "b", WithIps("lpt9"),
                    msg::kMakeIpsNameWindows.ja, "--ips lpt9\n"},
        RefusalCase{"IpsFileNotBesideScript", "a", "b", WithIps("out/fix.ips"),
                    msg::kMakeIpsFolder.ja, "--ips out/fix.ips\n"},
        // BPS may shorten a file, but not to nothing; its
        // name keeps the rules of an IPS file's.
        RefusalCase{"BpsToEmpty", "ab", "", WithBps("fix.bps"), msg::kMakeModifiedEmpty.ja, ""},
        RefusalCase{"BpsNameWithCapitals", "a", "b", WithBps("Fix.bps"),
                    msg::kMakeBpsNameCapitals.ja, "--bps Fix.bps\n"},
        RefusalCase{"BpsNameOfDevice", "a", "b", WithBps("con.bps"), msg::kMakeBpsNameWindows.ja,
                    "--bps con.bps\n"},
        RefusalCase{"BpsFileNotBesideScript", "a", "b", WithBps("out/fix.bps"),
                    msg::kMakeBpsFolder.ja, "--bps out/fix.bps\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The longest comment that still makes one line piece is taken.
TEST(MakeScriptTest, LongestCommentIsTaken) {
  const std::string comment(kLongComment.size() - 1, 'x');
  const std::vector<std::string> lines = Lines(Text(Make("a", "b", WithComment(comment))));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\\comment " + comment), lines.end());
}

// Names at the edges of what the refusals above leave: each is taken as it
// is written.
TEST(MakeScriptTest, IpsNamesThatReadBackAreTaken) {
  for (const char* name : {"fix.ips", "a_b-c~d!#$%&'()+,;=@[]^`{}.ips", "console.ips", "com.ips",
                           "com0.ips", "nul_fix.ips", ".ips", "fix.ips.txt"}) {
    const MadeScript made = Make("a", "b", WithIps(name));
    const std::vector<std::string> expected = {"\\hash_pre 000000", std::string("\\ips_o ") + name,
                                               "\\hash_res 000000"};
    EXPECT_EQ(Commands(Text(made)), expected) << name;
  }
}

// Notices, printed once the script is made: a comment that kresp shows
// lowered or with its blanks merged, and what the check values cannot tell.
TEST(MakeScriptTest, NoticesWhatTheScriptWillNotShow) {
  struct Case {
    std::vector<std::string> comments;
    std::string original, modified;
    std::string notices;
    size_t ipsReach = kIpsReach;
  };
  std::string shown;
  ASSERT_TRUE(Utf8ToShiftJis("mmc3 \xe7\x89\x88 1.0", shown));
  const std::string changedAtStart = "X" + Counting(40).substr(1);
  const std::string changedAtEnd = Counting(39) + "X";
  const Case cases[] = {
      {{"lower case", "\xe7\x89\x88"}, Counting(40), changedAtEnd, ""},
      {{"MMC3 \xe7\x89\x88\t 1.0"},
       Counting(40),
       changedAtEnd,
       "--comment MMC3 \xe7\x89\x88\t 1.0\n" + Fill(msg::kMakeCommentShown.ja, shown)},
      {{}, Counting(40), Counting(40), msg::kMakeFilesEqual.ja},
      {{}, Counting(40), changedAtStart, msg::kMakeHashesEqual.ja},
      // Changed only past the patch's reach, in a \write_i block.
      {{}, Counting(40), changedAtEnd, "", 16},
  };
  for (const Case& c : cases) {
    MemoryConsole console;
    MakeOptions options;
    options.comments = c.comments;
    options.ipsReach = c.ipsReach;
    MakeScript(console, Span(c.original), Span(c.modified), options);
    EXPECT_EQ(console.output, c.notices);
  }
}

// The trial run that guards every new script tells a wrong one from a right one.
TEST(ScriptGivesTest, TellsWhetherTheScriptGivesModified) {
  const std::string original = "abc", modified = "abd";
  const std::string ips = std::string(
      "PATCH\0\0\x02\0\x01"
      "dEOF",
      14);
  EXPECT_TRUE(
      ScriptGives("\\ips_o Fix.ips\r\n", "Fix.ips", Span(ips), Span(original), Span(modified)));
  EXPECT_FALSE(ScriptGives("\\exor 2 1\r\n", "", {}, Span(original), Span(modified)));
  EXPECT_FALSE(ScriptGives("\\insert 3 1 0\r\n", "", {}, Span(original), Span(original)));
  EXPECT_FALSE(ScriptGives("\\ips_o fix.ips\r\n", "", {}, Span(original), Span(modified)));
}

}  // namespace

}  // namespace kresp
