/*
 * Calls the \hash_pre and \hash_res handlers directly on a Run whose image is set in memory, and
 * compares the whole console text, the returned error and the answers left unread. HashLines
 * builds the two value lines both commands share, and each test appends the verdict it expects. A
 * mismatch is only a verdict for \hash_res, while \hash_pre turns it into a question that can stop
 * the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "hash_commands.h"
#include "memory_console.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

// The lines that \hash_pre and \hash_res print before their verdict.
std::string HashLines(const std::string& expected, const std::string& actual) {
  return std::string(msg::kHashExpected.ja) + Fill(msg::kHashValue.ja, expected) +
         msg::kHashActual.ja + Fill(msg::kHashValue.ja, actual);
}

const std::string kHeader = Counting(16);

// The printed values are given apart from the argument because their form differs: "0" is shown as
// 000000, 1bfc86 in capitals, and -1 as all eight digits of its 32-bit pattern, FFFFFFFF.
struct HashCase {
  const char* name;
  std::string image;
  const char* args;
  std::string expectedPrinted;
  std::string actualPrinted;
};

class HashResTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(HashResTest, PrintsBothValuesAndVerdict) {
  const HashCase& c = GetParam();
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, c.image);
  // No error is expected even when the values differ, since \hash_res reports and lets the script
  // go on.
  EXPECT_EQ(ErrorOf([&] { DoHashRes(run, c.args); }), nullptr);
  // Comparing the printed texts is enough here, as a value above 24 bits keeps its extra digit:
  // 11BFC86 against 1BFC86 is a mismatch.
  const bool match = c.expectedPrinted == c.actualPrinted;
  EXPECT_EQ(console.output, HashLines(c.expectedPrinted, c.actualPrinted) +
                                (match ? msg::kHashResMatch.ja : msg::kHashResMismatch.ja));
  EXPECT_EQ(Image(run), c.image);
}

// The first 16 bytes do not count, so an image of 16 bytes or fewer gives 000000, and a single 05
// at offset 16 gives 000005 whatever the header holds.
INSTANTIATE_TEST_SUITE_P(
    Images, HashResTest,
    ::testing::Values(
        HashCase{"SixteenBytesHashToZero", kHeader, "0", "000000", "000000"},
        HashCase{"ShortImageHashesToZero", "\xff", "0", "000000", "000000"},
        HashCase{"OnlyByteSixteenCounts", kHeader + "\x05", "5", "000005", "000005"},
        HashCase{"HeaderBytesNeverCount", std::string(16, '\xff') + "\x05", "5", "000005",
                 "000005"},
        HashCase{"AbcAfterHeader", kHeader + "abc", "1bfc86", "1BFC86", "1BFC86"},
        HashCase{"TextAfterNumberIgnored", kHeader + "abc", "1BFC86 zz", "1BFC86", "1BFC86"},
        HashCase{"Mismatch", kHeader + "abd", "1bfc86", "1BFC86", "1BFC87"},
        HashCase{"AboveTwentyFourBits", kHeader + "abc", "11bfc86", "11BFC86", "1BFC86"},
        HashCase{"NegativeValue", kHeader, "-1", "FFFFFFFF", "000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HashCommandTest, MalformedArgumentPrintsOnlyContext) {
  using Handler = void (*)(kresp::Run&, const char*);
  const std::pair<Handler, const char*> commands[] = {{DoHashPre, msg::kHashPreContext.ja},
                                                      {DoHashRes, msg::kHashResContext.ja}};
  // Named copies, not a structured binding: clang 14 cannot capture one.
  for (const auto& command : commands) {
    const Handler handler = command.first;
    const char* context = command.second;
    MemoryConsole console("y\n");
    kresp::Run run(console, NoFiles());
    SetImage(run, kHeader + "abc");
    EXPECT_STREQ(ErrorOf([&] { handler(run, "zz"); }), msg::kBadArguments.ja);
    EXPECT_EQ(console.output, Fill(context, "zz"));
    // The waiting answer must still be there: a bad argument fails before any question is asked.
    EXPECT_EQ(console.UnreadInput(), "y\n");
  }
}

TEST(HashCommandTest, HashPreMatchAsksNothing) {
  MemoryConsole console("n\n");
  kresp::Run run(console, NoFiles());
  SetImage(run, kHeader + "abc");
  EXPECT_EQ(ErrorOf([&] { DoHashPre(run, "1bfc86"); }), nullptr);
  EXPECT_EQ(console.output, HashLines("1BFC86", "1BFC86") + msg::kHashPreMatch.ja);
  EXPECT_EQ(console.UnreadInput(), "n\n");
}

TEST(HashCommandTest, HashPreMismatchAsksEachTime) {
  // One answer for each call: y lets the first go on, n stops the second. The text is printed in
  // full both times, so an earlier y is not remembered.
  MemoryConsole console("y\nn\n");
  kresp::Run run(console, NoFiles());
  SetImage(run, kHeader + "abc");
  const std::string asked = HashLines("000001", "1BFC86") + msg::kHashPreMismatch.ja;
  EXPECT_EQ(ErrorOf([&] { DoHashPre(run, "1"); }), nullptr);
  EXPECT_EQ(console.output, asked);
  EXPECT_STREQ(ErrorOf([&] { DoHashPre(run, "1"); }), msg::kStoppedByUser.ja);
  EXPECT_EQ(console.output, asked + asked);
}

}  // namespace

}  // namespace kresp
