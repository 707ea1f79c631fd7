#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "kresp_main.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"

namespace kresp {

namespace {

// Files whose every open finds no memory, as under a tight limit.
class NoMemoryFiles : public MemoryFileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char*, PathSource) override { throw std::bad_alloc(); }
};

TEST(KrespMainTest, AnAllocationFailureEndsWithTheMemoryMessageAndStatus1) {
  MemoryConsole console;
  NoMemoryFiles files;
  const char* argv[] = {"kresp", "t.bin", "s.kresp", "o.bin"};
  EXPECT_EQ(KrespMain(console, files, 4, argv), kExitFailed);
  EXPECT_EQ(console.output, msg::kBanner.ja + std::string(msg::kErrorOccurred.ja) +
                                msg::kOutOfMemory.ja + "\n" + msg::kPressEnter.ja);
  EXPECT_TRUE(files.files.empty());
}

// In memory, as in the browser, an output is compared with the inputs by
// its resolved name.
TEST(KrespMainTest, AnOutputThatNamesAnInputIsRefusedInMemoryToo) {
  struct Case {
    const char* output;
    int status;
  };
  for (const Case& c : {Case{"./s.kresp", kExitFailed}, Case{"d/../inc.kresp", kExitFailed},
                        Case{"t.bin", kExitWritten}, Case{"o.bin", kExitWritten}}) {
    MemoryConsole console;
    MemoryFileSystem files;
    files.directories = {"d"};
    files.files["t.bin"] = {1, 2};
    files.files["s.kresp"] = {'\\', 'i', 'n', 'c', 'l', 'u', 'd', 'e', ' ', 'i',
                              'n',  'c', '.', 'k', 'r', 'e', 's', 'p', '\n'};
    files.files["inc.kresp"] = {'\\', 'e', 'x', 'o', 'r', ' ', '0', ' ', '1', '\n'};
    const auto before = files.files;
    const char* argv[] = {"kresp", "t.bin", "s.kresp", c.output};
    EXPECT_EQ(KrespMain(console, files, 4, argv), c.status) << c.output;
    if (c.status == kExitFailed) {
      EXPECT_EQ(files.files, before) << c.output;
      EXPECT_NE(console.output.find(msg::kOutputIsInput.ja), std::string::npos) << c.output;
    }
  }
}

// A refusal and the error report of a whole run, in English, with the value
// in its place.
TEST(LanguageTest, AnEnglishConsoleGetsTheEnglishTextsOfARun) {
  MemoryConsole console;
  console.language = Language::kEnglish;
  MemoryFileSystem files;
  const char* argv[] = {"kresp", "none.bin", "s.kresp", "o.bin"};
  EXPECT_EQ(KrespMain(console, files, 4, argv), kExitFailed);
  EXPECT_EQ(console.output, std::string(msg::kBanner.en) + "Cannot open none.bin\n" +
                                msg::kErrorOccurred.en + msg::kTargetCannotOpen.en + "\n" +
                                msg::kPressEnter.en);
}

}  // namespace

}  // namespace kresp
