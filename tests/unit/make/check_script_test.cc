#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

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
// were read again. Each is read once, and nothing is found.
TEST(CheckScriptTest, EachIncludedScriptIsReadOnce) {
  MemoryFileSystem files;
  constexpr int kLevels = 41;
  for (int i = 0; i < kLevels; ++i) {
    AddFile(files, Script(i), IncludeLine(i + 1) + "\n" + IncludeLine(i + 1) + "\n");
  }
  AddFile(files, Script(kLevels), "\\exor 0 100000000\n");
  MemoryConsole console;
  EXPECT_EQ(CheckScript(console, files, "s0"), 1);
  EXPECT_EQ(console.output,
            Fill(msg::kCheckPlace.ja, Script(kLevels)) + Fill(msg::kCheckLineNumber.ja, "1") +
                Fill(msg::kCheckQuote.ja, "\\exor 0 100000000") +
                Fill(msg::kCheckNumberTooWide.ja, "100000000") + Fill(msg::kCheckFound.ja, "1"));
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
