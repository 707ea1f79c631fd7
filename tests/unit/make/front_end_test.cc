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

}  // namespace

}  // namespace kresp
