#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "check_script.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "run_state.h"
#include "script_runner.h"
#include "test_support.h"

namespace kresp {

namespace {

void AddFile(MemoryFileSystem& files, const std::string& name, const std::string& text) {
  files.files[name].assign(text.begin(), text.end());
}

// GCC 12 warns falsely about a literal + std::to_string(), so names are
// built by appending.
std::string Script(int number) { return std::string("s").append(std::to_string(number)); }
std::string IncludeLine(int number) { return std::string("\\include ").append(Script(number)); }

// Scripts s0 ... s<levels>, each including the next: the last one runs at
// nesting depth `levels`.
MemoryFileSystem IncludeChain(int levels) {
  MemoryFileSystem files;
  AddFile(files, "target.bin", "x");
  for (int i = 0; i < levels; ++i) {
    AddFile(files, Script(i), IncludeLine(i + 1) + "\n");
  }
  AddFile(files, Script(levels), "\\comment deepest\n");
  return files;
}

// --check finds too deep exactly where the runner refuses to go on.
TEST(CheckScriptTest, IncludesTooDeepWhereTheRunnerStops) {
  for (int levels : {kMaxIncludeDepth, kMaxIncludeDepth + 1}) {
    MemoryFileSystem files = IncludeChain(levels);
    MemoryConsole runConsole;
    kresp::Run run(runConsole, files);
    const char* runError = ErrorOf([&] { DoKRESP(run, "target.bin", "s0", "out.bin"); });

    MemoryConsole console;
    const int findings = CheckScript(console, files, "s0");
    if (levels == kMaxIncludeDepth) {
      EXPECT_EQ(runError, nullptr);
      EXPECT_EQ(findings, 0);
    } else {
      EXPECT_EQ(runError, msg::kIncludeTooDeep.ja);
      EXPECT_EQ(findings, 1);
      const std::string last = Script(levels - 1);
      EXPECT_EQ(console.output,
                Fill(msg::kCheckPlace.ja, last) + Fill(msg::kCheckLineNumber.ja, "1") +
                    Fill(msg::kCheckQuote.ja, IncludeLine(levels)) +
                    Fill(msg::kCheckIncludeTooDeep.ja, std::to_string(kMaxIncludeDepth)) +
                    Fill(msg::kCheckFound.ja, "1"));
    }
  }
}

// A data block that an included script begins and the including one ends
// is whole; only the end of the top-level script tells a block left open.
TEST(CheckScriptTest, BlocksMayEndInTheIncludingScript) {
  MemoryFileSystem files;
  AddFile(files, "main.kresp", "\\include part.kresp\n\\\\454F46\n\\eod\n");
  AddFile(files, "part.kresp", "\\ips_i\n\\\\5041544348\n");
  MemoryConsole console;
  EXPECT_EQ(CheckScript(console, files, "main.kresp"), 0);
  EXPECT_EQ(console.output, msg::kCheckClean.ja);
}

// Scripts that each include the next twice: 2^41 readings if each include
// were read again. Each is read once; the line where kresp's openings pass
// its budget is found.
TEST(CheckScriptTest, EachIncludedScriptIsReadOnce) {
  MemoryFileSystem files;
  constexpr int kLevels = 41;
  for (int i = 0; i < kLevels; ++i) {
    AddFile(files, Script(i), IncludeLine(i + 1) + "\n" + IncludeLine(i + 1) + "\n");
  }
  AddFile(files, Script(kLevels), "\\exor 0 100000000\n");
  MemoryConsole console;
  EXPECT_EQ(CheckScript(console, files, "s0"), 2);
  // Up to s25's second include, kresp opens s0 ... s25, then 2^16 - 1
  // scripts for each of s25's includes: 1 + 25 + 2 * 65535 > 100000.
  EXPECT_EQ(console.output,
            Fill(msg::kCheckPlace.ja, Script(kLevels)) + Fill(msg::kCheckLineNumber.ja, "1") +
                Fill(msg::kCheckQuote.ja, "\\exor 0 100000000") +
                Fill(msg::kCheckNumberTooWide.ja, "100000000") +
                Fill(msg::kCheckPlace.ja, Script(25)) + Fill(msg::kCheckLineNumber.ja, "2") +
                Fill(msg::kCheckQuote.ja, IncludeLine(26)) +
                Fill(msg::kCheckIncludeTooMany.ja, std::to_string(kMaxScriptOpenings)) +
                Fill(msg::kCheckFound.ja, "2"));
}

// A script that includes itself under 1,000 spellings is read once: each
// line has its one finding, a script shows each kind of finding on 20 lines,
// and sums up the rest.
TEST(CheckScriptTest, FindingsAreShownOncePerLineAndRepeatsSummedUp) {
  MemoryFileSystem files;
  std::string script;
  std::vector<std::string> names;
  for (int a = 1; a <= 40; ++a) {
    for (int b = 0; b < 25; ++b) {
      std::string name;
      for (int i = 0; i < a; ++i) name += "./";
      name.append(static_cast<size_t>(b), '/');
      names.push_back(name + "main.kresp");
      script += "\\include " + names.back() + "\n";
    }
  }
  AddFile(files, "main.kresp", script);
  MemoryConsole console;
  EXPECT_EQ(CheckScript(console, files, "main.kresp"), 1000);
  std::string expected;
  for (int line = 0; line < 20; ++line) {
    expected += Fill(msg::kCheckPlace.ja, "main.kresp") +
                Fill(msg::kCheckLineNumber.ja, std::to_string(line + 1)) +
                Fill(msg::kCheckQuote.ja, "\\include " + names[line]) +
                Fill(msg::kCheckIncludeLoop.ja, names[line]);
  }
  expected += Fill(msg::kCheckPlace.ja, "main.kresp") + Fill(msg::kCheckMoreLines.ja, "980") +
              Fill(msg::kCheckIncludeLoop.ja, names[20]) + Fill(msg::kCheckFound.ja, "1000");
  EXPECT_EQ(console.output, expected);
}

// A script included again still opens, feeds and ends blocks where it is
// included, and still nests as deep.
TEST(CheckScriptTest, AScriptIncludedAgainKeepsItsEffect) {
  MemoryFileSystem files;
  AddFile(files, "ips.kresp", "\\\\5041544348\n\\\\454F46\n");
  AddFile(files, "open.kresp", "\\write_i 0 1\n\\\\00\n");
  // The second open.kresp opens a block that line 10 ends; the last
  // ips.kresp feeds the block of line 11 and leaves it open.
  AddFile(files, "main.kresp",
          "\\ips_i\n\\include ips.kresp\n\\eod\n\\ips_i\n\\include ips.kresp\n\\eod\n"
          "\\include open.kresp\n\\eod\n\\include open.kresp\n\\eod\n"
          "\\write_i 0 1\n\\include ips.kresp\n");
  MemoryConsole console;
  EXPECT_EQ(CheckScript(console, files, "main.kresp"), 1);
  EXPECT_EQ(console.output, Fill(msg::kCheckPlace.ja, "main.kresp") +
                                Fill(msg::kCheckLineNumber.ja, "11") +
                                Fill(msg::kCheckQuote.ja, "\\write_i 0 1") +
                                msg::kCheckBlockNotEnded.ja + Fill(msg::kCheckFound.ja, "1"));

  // s1 ... s64 nest 63 levels below s1: fine where top includes s1, one
  // level too deep where x, itself included by top, includes it again.
  MemoryFileSystem chain = IncludeChain(kMaxIncludeDepth);
  AddFile(chain, "top", "\\include s1\n\\include x\n");
  AddFile(chain, "x", "\\include s1\n");
  MemoryConsole deep;
  EXPECT_EQ(CheckScript(deep, chain, "top"), 1);
  EXPECT_EQ(deep.output, Fill(msg::kCheckPlace.ja, "x") + Fill(msg::kCheckLineNumber.ja, "1") +
                             Fill(msg::kCheckQuote.ja, "\\include s1") +
                             Fill(msg::kCheckIncludeTooDeep.ja, std::to_string(kMaxIncludeDepth)) +
                             Fill(msg::kCheckFound.ja, "1"));
}

// A slip in a script, what --check says about it and what kresp does with
// it, both run on the same files on disk.
struct SlipCase {
  const char* name;
  std::string script;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::string line;        // the line --check shows the finding on, as written
  const Message& finding;  // and its text, with arg
  std::string arg;         // empty for a text without one
  const char* outcome;     // kresp's refusal, or nullptr where it runs to its end
  int findings = 1;        // all that --check finds in the script
};

class CheckScriptSlipTest : public TempDirTest, public ::testing::WithParamInterface<SlipCase> {};

TEST_P(CheckScriptSlipTest, CheckFindsWhatKrespStopsAtOrDoesOtherwise) {
  const SlipCase& c = GetParam();
  WriteFileBytes("target.bin", Counting(0x100));
  WriteFileBytes("main.kresp", c.script);
  for (const auto& [name, bytes] : c.files) {
    if (name.ends_with('/')) {
      std::filesystem::create_directories(name);
    } else if (name.starts_with("fifo:")) {
      ASSERT_EQ(mkfifo(name.substr(5).c_str(), 0600), 0);
    } else {
      std::filesystem::create_directories(std::filesystem::path(name).parent_path().string() +
                                          "/.");
      WriteFileBytes(name, bytes);
    }
  }
  MemoryConsole runConsole;
  kresp::Run run(runConsole, DiskFiles());
  EXPECT_EQ(ErrorOf([&] { DoKRESP(run, "target.bin", "main.kresp", "out.bin"); }), c.outcome);

  MemoryConsole console;
  EXPECT_EQ(CheckScript(console, DiskFiles(), "main.kresp"), c.findings) << console.output;
  const std::string quote = Fill(msg::kCheckQuote.ja, c.line);
  const size_t at = console.output.find(quote);
  ASSERT_NE(at, std::string::npos) << console.output;
  const std::string finding = c.arg.empty() ? c.finding.ja : Fill(c.finding.ja, c.arg);
  EXPECT_NE(console.output.find(finding, at + quote.size()), std::string::npos) << console.output;
}

// The bytes of a text saved as UTF-16 with its byte order mark.
std::string Utf16(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes.append({c, '\0'});
  return bytes;
}

const std::string kIps = std::string("PATCH") + std::string("\0\0\x10\0\x01\xAA", 6) + "EOF";

INSTANTIATE_TEST_SUITE_P(Slips, CheckScriptSlipTest,
                         ::testing::Values(
                             // The first block's bytes land where the second one says.
                             SlipCase{"EodMissingBetweenBlocks",
                                      "\\write_i 0 2\n\\\\0102\n\\write_i 10 2\n\\\\0304\n\\eod\n",
                                      {},
                                      "\\write_i 10 2",
                                      msg::kCheckBlockAlreadyOpen,
                                      "",
                                      nullptr},
                             SlipCase{"WriteOWithoutSize",
                                      "\\write_o font.bin 50010\n",
                                      {{"font.bin", "ab"}},
                                      "\\write_o font.bin 50010",
                                      msg::kCheckNumbersMissing,
                                      "2",
                                      msg::kBadArguments.ja},
                             SlipCase{"InsertWithOneNumber",
                                      "\\insert 60010\n",
                                      {},
                                      "\\insert 60010",
                                      msg::kCheckNumbersMissing,
                                      "3",
                                      msg::kBadArguments.ja},
                             SlipCase{"DollarBeforeANumber",
                                      "\\exor $50 1\n",
                                      {},
                                      "\\exor $50 1",
                                      msg::kCheckNumberUnreadable,
                                      "$50",
                                      msg::kBadArguments.ja},
                             SlipCase{"CommaAfterANumber",
                                      "\\exor 50, 1\n",
                                      {},
                                      "\\exor 50, 1",
                                      msg::kCheckNumberUnreadable,
                                      "50,",
                                      msg::kBadArguments.ja},
                             // kresp reads 1 and inverts one byte.
                             SlipCase{"LetterAfterTheLastNumber",
                                      "\\exor 0 1G\n",
                                      {},
                                      "\\exor 0 1G",
                                      msg::kCheckNumberCut,
                                      "1g",
                                      nullptr},
                             // kresp compares 079627 with the target's value.
                             SlipCase{"LetterAfterACheckValue",
                                      "\\hash_pre 79627G\n",
                                      {},
                                      "\\hash_pre 79627G",
                                      msg::kCheckNumberCut,
                                      "79627g",
                                      msg::kStoppedByUser.ja},
                             SlipCase{"NegativeOffset",
                                      "\\insert -1 2 0\n",
                                      {},
                                      "\\insert -1 2 0",
                                      msg::kCheckNegative,
                                      "",
                                      msg::kBadArguments.ja},
                             SlipCase{"WriteISizePastItsData",
                                      "\\write_i 0 3\n\\\\0102\n\\eod\n",
                                      {},
                                      "\\eod",
                                      msg::kCheckWriteISizeTooLarge,
                                      "2",
                                      msg::kWriteISizeTooLarge.ja},
                             SlipCase{"WriteOSizePastItsFile",
                                      "\\write_o logo.bin 0 3\n",
                                      {{"logo.bin", "ab"}},
                                      "\\write_o logo.bin 0 3",
                                      msg::kCheckWriteOSizeTooLarge,
                                      "2",
                                      msg::kWriteOSizeTooLarge.ja},
                             SlipCase{"EmptyDataFile",
                                      "\\ips_o fix.ips\n",
                                      {{"fix.ips", ""}},
                                      "\\ips_o fix.ips",
                                      msg::kCheckDataEmpty,
                                      "fix.ips",
                                      msg::kLoadCannotRead.ja},
                             SlipCase{"FolderAsDataFile",
                                      "\\ips_o fix.ips\n",
                                      {{"fix.ips/", ""}},
                                      "\\ips_o fix.ips",
                                      msg::kCheckDataNotPlain,
                                      "fix.ips",
                                      msg::kLoadCannotRead.ja},
                             SlipCase{"NamedPipeAsDataFile",
                                      "\\write_o pipe.bin 0 1\n",
                                      {{"fifo:pipe.bin", ""}},
                                      "\\write_o pipe.bin 0 1",
                                      msg::kCheckDataNotPlain,
                                      "pipe.bin",
                                      msg::kLoadCannotRead.ja},
                             // Found here, by its UTF-8 bytes; not on Windows.
                             SlipCase{"NameOutsideAscii",
                                      "\\ips_o \xC3\xBC"
                                      "ber.ips\n",
                                      {{"\xC3\xBC"
                                        "ber.ips",
                                        kIps}},
                                      "\\ips_o \xC3\xBC"
                                      "ber.ips",
                                      msg::kCheckNameNotAscii,
                                      "\xC3\xBC"
                                      "ber.ips",
                                      nullptr},
                             // Read as sub/part.kresp, as on Windows.
                             SlipCase{"BackslashBetweenFolders",
                                      "\\include sub\\part.kresp\n",
                                      {{"sub/part.kresp", "\\exor 0 1\n"}},
                                      "\\include sub\\part.kresp",
                                      msg::kCheckNameBackslash,
                                      "sub\\part.kresp",
                                      nullptr},
                             // kresp reads no command from it and writes the target unchanged.
                             SlipCase{"SavedAsUtf16",
                                      Utf16("\\exor 0 1\r\n\\exor 1 1\r\n"),
                                      {},
                                      "\xFF\xFE\\",
                                      msg::kCheckUtf16,
                                      "",
                                      nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that reads bytes of 0 without end, and measures as given.
class EndlessFile : public InputFile {
 public:
  explicit EndlessFile(int64_t length) : length_(length) {}
  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    std::fill(buffer, buffer + count, uint8_t{0});
    return static_cast<ptrdiff_t>(count);
  }
  int64_t Length() override { return length_; }

 private:
  int64_t length_;
};

class EndlessFiles : public FileSystem {
 public:
  explicit EndlessFiles(int64_t length) : length_(length) {}
  std::unique_ptr<InputFile> Open(const char*, PathSource) override {
    return std::make_unique<EndlessFile>(length_);
  }
  ReplaceResult Replace(const char*, const uint8_t*, size_t) override {
    return ReplaceResult::kFailed;
  }

 private:
  int64_t length_;
};

// A device (measured as 0 bytes, or not at all), a pipe, a file past the
// limit and one that reads on past its measured length are refused rather
// than read for ever.
TEST(CheckScriptTest, OnlyPlainFilesOfBoundedSizeAreRead) {
  for (int64_t length : {int64_t{-1}, int64_t{0}, kMaxScriptBytes + 1}) {
    EndlessFiles files(length);
    MemoryConsole console;
    EXPECT_EQ(ErrorOf([&] { CheckScript(console, files, "script"); }), msg::kCheckNotPlain.ja)
        << length;
  }
  EndlessFiles measured(4);
  MemoryConsole console;
  EXPECT_EQ(ErrorOf([&] { CheckScript(console, measured, "script"); }), msg::kCheckNotPlain.ja);
}

}  // namespace

}  // namespace kresp
