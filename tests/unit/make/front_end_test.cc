#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "kresp_main.h"
#include "kresp_make_main.h"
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

TEST(FrontEndTest, AnAllocationFailureEndsWithTheMemoryMessageAndStatus1) {
  MemoryConsole console;
  NoMemoryFiles files;
  const char* argv[] = {"kresp-make", "a.bin", "b.bin", "s.kresp"};
  EXPECT_EQ(KrespMakeMain(console, files, 4, argv), kExitFailed);
  EXPECT_EQ(console.output, std::string(msg::kErrorOccurred.ja) + msg::kOutOfMemory.ja + "\n");
  EXPECT_TRUE(files.files.empty());
}

// In memory, as in the browser, an output is compared with the inputs by
// its resolved name.
TEST(FrontEndTest, AnOutputThatNamesAnInputIsRefusedInMemoryToo) {
  MemoryConsole console;
  MemoryFileSystem files;
  files.files["a.bin"] = {1};
  files.files["b.bin"] = {2};
  const auto before = files.files;
  const char* argv[] = {"kresp-make", "--ips", "x.ips", "a.bin", "b.bin", "./x.ips"};
  EXPECT_EQ(KrespMakeMain(console, files, 6, argv), kExitFailed);
  EXPECT_EQ(files.files, before);
  EXPECT_NE(console.output.find(msg::kMakeSamePath.ja), std::string::npos);
}

// The outcome names the failure the maker reported, by its text's id, so that a front end words it
// without reading the console.
TEST(FrontEndTest, TheOutcomeNamesTheReportedFailure) {
  MemoryConsole console;
  MemoryFileSystem files;
  files.files["a.bin"] = {1, 2};
  const char* argv[] = {"kresp-make", "a.bin", "missing.bin", "s.kresp"};
  const KrespOutcome outcome = RunKrespMake(console, files, 4, argv);
  EXPECT_EQ(outcome.status, kExitFailed);
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_EQ(outcome.failure->text.id, MessageId::kMakeCannotOpen);
  EXPECT_NE(console.output.find(outcome.failure->text.ja), std::string::npos);

  files.files["b.bin"] = {1, 3};
  const char* made[] = {"kresp-make", "a.bin", "b.bin", "s.kresp"};
  const KrespOutcome clean = RunKrespMake(console, files, 4, made);
  EXPECT_EQ(clean.status, kExitOk);
  EXPECT_FALSE(clean.failure.has_value());

  NoMemoryFiles none;
  const KrespOutcome noMemory = RunKrespMake(console, none, 4, made);
  ASSERT_TRUE(noMemory.failure.has_value());
  EXPECT_EQ(noMemory.failure->text.id, MessageId::kOutOfMemory);
}

}  // namespace

}  // namespace kresp
