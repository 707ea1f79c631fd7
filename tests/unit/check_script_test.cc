#include <gtest/gtest.h>

#include <string>

#include "check_script.h"
#include "fake_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "run_state.h"
#include "script_runner.h"
#include "test_support.h"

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
    FakeConsole runConsole;
    ::Run run(runConsole, files);
    const char* runError = ErrorOf([&] { DoKRESP(run, 0, "target.bin", "s0", "out.bin"); });

    FakeConsole console;
    const int findings = CheckScript(console, files, "s0");
    if (levels == kMaxIncludeDepth) {
      EXPECT_EQ(runError, nullptr);
      EXPECT_EQ(findings, 0);
    } else {
      EXPECT_EQ(runError, msg::kIncludeTooDeep);
      EXPECT_EQ(findings, 1);
      const std::string last = Script(levels - 1);
      EXPECT_EQ(console.output,
                Fill(msg::kCheckPlace, last) + Fill(msg::kCheckLineNumber, "1") +
                    Fill(msg::kCheckQuote, IncludeLine(levels)) +
                    Fill(msg::kCheckIncludeTooDeep, std::to_string(kMaxIncludeDepth)) +
                    Fill(msg::kCheckFound, "1"));
    }
  }
}

// A data block that an included script begins and the including one ends
// is whole; only the end of the top-level script tells a block left open.
TEST(CheckScriptTest, BlocksMayEndInTheIncludingScript) {
  MemoryFileSystem files;
  AddFile(files, "main.kresp", "\\include part.kresp\n\\\\454F46\n\\eod\n");
  AddFile(files, "part.kresp", "\\ips_i\n\\\\5041544348\n");
  FakeConsole console;
  EXPECT_EQ(CheckScript(console, files, "main.kresp"), 0);
  EXPECT_EQ(console.output, msg::kCheckClean);
}

}  // namespace
