/*
 * Runs \ips_o against patch files held in memory and checks the image, the error and the printed
 * lines. A patch that applies prints nothing, and a failing one leaves the image as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "ips_command.h"
#include "memory_console.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

const std::string k4 = "abcd";

class IpsOTest : public MemoryFilesTest {
 protected:
  // Declared before run, which is built from it.
  MemoryConsole console;
  kresp::Run run{console, files};
};

TEST_F(IpsOTest, AppliesPatchFileQuietly) {
  // One record: 2 bytes at offset 1.
  PutFile("p.ips", std::string("PATCH\0\0\1\0\2XYEOF", 15));
  // The patch's 15 bytes are PATCH, offset 0 0 1, size 0 2, the data XY and EOF.
  SetImage(run, k4);
  DoIpsO(run, "p.ips");
  EXPECT_EQ(Image(run), "aXYd");
  EXPECT_EQ(console.output, "");
}

TEST_F(IpsOTest, FailuresAndTheirLines) {
  PutFile("bad.ips", "PATCH");
  PutFile("empty.ips", "");
  struct {
    const char* name;
    std::string printed;
    const char* error;
  } cases[] = {
      {"missing.ips",
       Fill(msg::kLoadCannotOpenContext.ja, "missing.ips") +
           Fill(msg::kIpsOContext.ja, "missing.ips"),
       msg::kLoadCannotOpen.ja},
      {"empty.ips",
       Fill(msg::kLoadCannotReadContext.ja, "empty.ips") + Fill(msg::kIpsOContext.ja, "empty.ips"),
       msg::kLoadCannotRead.ja},
      {"bad.ips", "", msg::kPatchMalformed.ja},
  };
  for (const auto& c : cases) {
    // The cases share one console and one run, so both are reset each time. A file that cannot be
    // loaded prints the loader's line, then that of \ips_o.
    console.output.clear();
    SetImage(run, k4);
    EXPECT_STREQ(ErrorOf([&] { DoIpsO(run, c.name); }), c.error) << c.name;
    EXPECT_EQ(console.output, c.printed) << c.name;
    EXPECT_EQ(Image(run), k4) << c.name;
  }
}

}  // namespace

}  // namespace kresp
