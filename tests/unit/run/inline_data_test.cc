/*
 * Checks how bytes written as hex in a script are collected in run.data and then used by a block.
 * \ips_i or \write_i announces the block in run.block, lines starting with two backslashes append
 * bytes, and \eod applies what was collected to the image and empties the buffer. Collecting does
 * not depend on an announcement, so several tests pin down which bytes belong to which block. The
 * rest compares the quick path for raw hex lines with normalizing and dispatching, and checks how
 * the buffer grows.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "dispatcher.h"
#include "inline_data.h"
#include "line_reader.h"
#include "memory_console.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

// The length is passed on because collected data may hold zero bytes, which would otherwise end
// the string early.
std::string Collected(const Run& run) {
  return std::string(reinterpret_cast<const char*>(run.data.bytes.get()),
                     static_cast<size_t>(run.data.length));
}

// Dispatches normalized script lines in order.
void Dispatch(Run& run, std::initializer_list<const char*> lines) {
  for (const char* line : lines) DispatchCommand(run, line);
}

// failingRest is the text from the step that failed to the end of the line, which is what the
// context message shows.
struct HexLineCase {
  const char* text;
  std::string appended;
  const char* failingRest;  // nullptr: the line is accepted
};

class HexLineTest : public ::testing::TestWithParam<HexLineCase> {};

TEST_P(HexLineTest, AppendsBytesInTwoCharacterSteps) {
  const HexLineCase& c = GetParam();
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  const char* error = ErrorOf([&] { DoHexLine(run, c.text); });
  // Checked for failing lines too: bytes from the steps before the bad one stay in the buffer, so
  // "0ag1" leaves 0a behind.
  EXPECT_EQ(Collected(run), c.appended);
  if (c.failingRest) {
    EXPECT_STREQ(error, msg::kBadArguments.ja);
    EXPECT_EQ(console.output, Fill(msg::kHexLineContext.ja, c.failingRest));
  } else {
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(console.output, "");
  }
}

// Each step reads one number of up to two digits, skipping blanks before it, and then moves on by
// two characters whatever it read. So "0a 1b" gives 0a, then 1b from " 1b", then 0b from the last
// "b" alone. In "0 1b" the first step ends at the blank and gives 00, and in "0g" the g is passed
// over in the same way. A step that finds no digit at all fails.
INSTANTIATE_TEST_SUITE_P(Texts, HexLineTest,
                         ::testing::Values(HexLineCase{"0a1b2c", "\x0a\x1b\x2c", nullptr},
                                           HexLineCase{"0a1", "\x0a\x01", nullptr},
                                           HexLineCase{"0a 1b", "\x0a\x1b\x0b", nullptr},
                                           HexLineCase{"0 1b", std::string("\x00\x1b", 2), nullptr},
                                           HexLineCase{"0g", std::string(1, '\0'), nullptr},
                                           HexLineCase{"-1", "\xff", nullptr},
                                           HexLineCase{"", "", nullptr},
                                           HexLineCase{"0ag1", "\x0a", "g1"},
                                           HexLineCase{"zz", "", "zz"}),
                         [](const auto& info) { return CaseName(info.index, info.param.text); });

TEST(EodTest, WithoutBlockPrintsRestOfLine) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, Counting(16));
  Dispatch(run, {"\\\\0102"});
  EXPECT_STREQ(ErrorOf([&] { DispatchCommand(run, "\\eod end"); }), msg::kNoBlockAnnounced.ja);
  // The context shows what follows \eod with its leading blank, and the failure leaves the two
  // collected bytes in place.
  EXPECT_EQ(console.output, Fill(msg::kEodContext.ja, " end"));
  EXPECT_EQ(Collected(run), "\x01\x02");
  EXPECT_EQ(Image(run), Counting(16));
}

TEST(EodTest, IpsBlockIsAppliedAndEndsTheBlock) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, "abcd");
  // Bytes collected before \ips_i belong to the block.
  Dispatch(run, {"\\\\5041", "\\ips_i", "\\\\54434800", "free text", "\\\\0001000258",
                 "\\\\59454f46", "\\eodx"});
  // Joined, the hex lines spell PATCH, offset 000001, size 0002, the bytes 58 59 (XY) and EOF, so
  // two bytes at offset 1 change. The line of free text adds nothing to the block, and \eodx ends
  // it just as \eod does.
  EXPECT_EQ(Image(run), "aXYd");
  EXPECT_EQ(run.data.length, 0);
  EXPECT_EQ(run.block.kind, BlockKind::kNone);
  EXPECT_EQ(console.output, "");
}

// An announcement with nothing collected is still a block, so \eod tries to apply zero bytes as a
// patch and fails. No context is printed here, unlike \eod without a block.
TEST(EodTest, EmptyIpsBlockIsMalformedPatch) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, "abcd");
  Dispatch(run, {"\\ips_isuffix"});
  EXPECT_STREQ(ErrorOf([&] { DispatchCommand(run, "\\eod"); }), msg::kPatchMalformed.ja);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(Image(run), "abcd");
}

struct WriteCase {
  const char* name;
  const char* writeArgs;
  const char* hex;
  size_t writtenAt;
  std::string written;  // ignored when error is set
  const char* error;    // nullptr: the block is written
};

class WriteBlockTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBlockTest, WritesInsideTheTargetOnly) {
  const WriteCase& c = GetParam();
  const std::string target = Counting(0x100);
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, target);
  DoWriteI(run, c.writeArgs);
  DoHexLine(run, c.hex);
  // The order matters: \write_i only notes offset and size, and they are checked against the
  // collected bytes and the target when \eod runs.
  EXPECT_STREQ(ErrorOf([&] { DoEod(run, " x"); }), c.error);
  if (c.error) {
    // A refused write prints two context lines, that of \eod first, and must leave the target
    // untouched.
    EXPECT_EQ(console.output, Fill(msg::kEodContext.ja, " x") + msg::kEodWriteIContext.ja);
    EXPECT_EQ(Image(run), target);
  } else {
    EXPECT_EQ(console.output, "");
    // As many bytes are replaced as are written, so the image keeps its length. For cases that
    // write nothing this is the target itself.
    EXPECT_EQ(Image(run), std::string(target).replace(c.writtenAt, c.written.size(), c.written));
    EXPECT_EQ(run.data.length, 0);
  }
}

const char* const k16Bytes = "00112233445566778899aabbccddeeff";
// The length is explicit because the first byte is zero, and a plain literal would give an empty
// string.
const std::string kSixteen("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);

// The target has 0x100 bytes. Sixteen bytes at f0 end at 100 and fit, while at f1 they would end
// at 101. A size of -1, also written ffffffff, takes all collected bytes, and a smaller size takes
// the first ones. Offset 100 is allowed for an empty write but 101 is not. 7fffffff plus 1 does
// not fit in a signed 32-bit number, so the sum must not wrap and pass as small. 80000000 counts
// as negative and is refused even with nothing to write.
INSTANTIATE_TEST_SUITE_P(
    Blocks, WriteBlockTest,
    ::testing::Values(
        WriteCase{"EndsExactlyAtEnd", "f0 -1", k16Bytes, 0xF0, kSixteen, nullptr},
        WriteCase{"OnePastEnd", "f1 -1", k16Bytes, 0, "", msg::kWriteIBeyondTarget.ja},
        WriteCase{"AllWrittenAsFfffffff", "10 ffffffff", "0a0b", 0x10, "\x0a\x0b", nullptr},
        WriteCase{"FirstBytesOnly", "10 3", "0a0b0c0d", 0x10, "\x0a\x0b\x0c", nullptr},
        WriteCase{"SizeAboveCollected", "10 5", "0a0b0c0d", 0, "", msg::kWriteISizeTooLarge.ja},
        WriteCase{"SizeZero", "10 0", "0a0b", 0, "", nullptr},
        WriteCase{"NothingCollected", "0 -1", "", 0, "", nullptr},
        WriteCase{"NothingAtTheEnd", "100 0", "0a", 0, "", nullptr},
        WriteCase{"NothingPastTheEnd", "101 0", "0a", 0, "", msg::kWriteIBeyondTarget.ja},
        WriteCase{"NoWrapAround", "7fffffff 1", "0a", 0, "", msg::kWriteIBeyondTarget.ja},
        WriteCase{"NegativeOffset", "-1 1", "0a", 0, "", msg::kBadArguments.ja},
        WriteCase{"NegativeOffsetNothingToWrite", "80000000 -1", "", 0, "", msg::kBadArguments.ja},
        WriteCase{"SizeBelowMinusOne", "0 -2", "0a", 0, "", msg::kBadArguments.ja}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteITest, TwoNumbersRequired) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  for (const char* args : {"10", "10 zz", "zz 10"}) {
    console.output.clear();
    EXPECT_STREQ(ErrorOf([&] { DoWriteI(run, args); }), msg::kBadArguments.ja) << args;
    EXPECT_EQ(console.output, Fill(msg::kWriteIContext.ja, args));
    // Bad arguments are found at the announcement itself, which then opens no block.
    EXPECT_EQ(run.block.kind, BlockKind::kNone);
  }
}

// A second announcement replaces the first but keeps the bytes collected so far, so aa bb from
// before \write_i and cc from after it are written together at 0x10.
TEST(BlockSequenceTest, LastAnnouncementDecides) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, Counting(0x20));
  Dispatch(run, {"\\ips_i", "\\\\aabb", "\\write_i 10 -1", "\\\\cc", "\\eod"});
  EXPECT_EQ(Image(run), Counting(0x20).replace(0x10, 3, "\xaa\xbb\xcc"));
}

TEST(BlockSequenceTest, EachCompletedBlockStartsEmpty) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, Counting(8));
  // Lines between an \eod and the next announcement belong to the next block.
  Dispatch(run, {"\\write_i 0 -1", "\\\\aa", "\\eod", "\\\\bb", "\\write_i 1 -1", "\\eod",
                 "\\write_i 2 -1", "\\eod"});
  // bb was collected before its announcement and lands at offset 1. The third block has nothing
  // collected, so byte 2 keeps its 02, which shows that bb was not carried over.
  EXPECT_EQ(Image(run), std::string("\xaa\xbb\x02\x03\x04\x05\x06\x07", 8));
}

// A bare \data changes nothing. With text after it the collected bytes are dropped, but the
// announced block stays open and takes the bytes that follow.
TEST(BlockSequenceTest, DataLineNeedsTextToEmptyTheBuffer) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  Dispatch(run, {"\\write_i 0 -1", "\\\\aabb", "\\data"});
  EXPECT_EQ(Collected(run), "\xaa\xbb");
  Dispatch(run, {"\\data anything"});
  EXPECT_EQ(Collected(run), "");
  EXPECT_EQ(run.block.kind, BlockKind::kWrite);
  Dispatch(run, {"\\\\cc"});
  EXPECT_EQ(Collected(run), "\xcc");
}

// A raw line taken by DoHexDigitsLine must give what normalizing it and
// dispatching it gives; any other line must be left to that plain way.
struct RawLineCase {
  // A std::string rather than a C string, as one case holds a zero byte in the middle.
  std::string line;  // as read, its LF removed
  bool taken;
};

class HexDigitsLineTest : public ::testing::TestWithParam<RawLineCase> {};

TEST_P(HexDigitsLineTest, EqualsNormalizingAndDispatching) {
  const RawLineCase& c = GetParam();
  MemoryConsole fastConsole, plainConsole;
  kresp::Run fast(fastConsole, NoFiles()), plain(plainConsole, NoFiles());
  EXPECT_EQ(DoHexDigitsLine(fast.data, c.line.data(), c.line.size()), c.taken);
  // NormalizeLine works in place, so it gets a copy and the case's own line stays as read.
  std::string normalized = c.line;
  NormalizeLine(normalized.data());
  const char* plainError = ErrorOf([&] { DispatchCommand(plain, normalized.c_str()); });
  if (c.taken) {
    EXPECT_EQ(plainError, nullptr);
    EXPECT_EQ(Collected(fast), Collected(plain));
  } else {
    // A refused line must leave nothing behind, even if it began with good pairs as "0a 1b" does.
    // Otherwise the plain way would append those bytes a second time.
    EXPECT_EQ(fast.data.length, 0);
  }
  EXPECT_EQ(fastConsole.output, "");
}

// Only two backslashes followed by nothing but hex digits are taken; the two backslashes alone are
// taken too and add nothing. Blanks, signs, a CR or a zero byte send the line to the plain way,
// even where that would accept it.
INSTANTIATE_TEST_SUITE_P(
    Lines, HexDigitsLineTest,
    ::testing::Values(RawLineCase{"\\\\0a1B2c", true}, RawLineCase{"\\\\ABCDEF0123456789", true},
                      RawLineCase{"\\\\0a1", true}, RawLineCase{"\\\\F", true},
                      RawLineCase{"\\\\", true}, RawLineCase{"\\\\0a 1b", false},
                      RawLineCase{"\\\\0a1b ", false}, RawLineCase{"\\\\0g", false},
                      RawLineCase{"\\\\-1", false}, RawLineCase{"\\\\0x1f", false},
                      RawLineCase{"\\\\0a\x82\xa0", false},
                      RawLineCase{std::string("\\\\0a\0001b", 7), false},
                      RawLineCase{"\\\\0a\r", false}, RawLineCase{"\\0a1b", false},
                      RawLineCase{"0a1b", false}, RawLineCase{"", false},
                      // Letters just outside a-f and A-F, and bytes that
                      // become digits when bit 5 is set.
                      RawLineCase{"\\\\0G", false}, RawLineCase{"\\\\0`", false},
                      RawLineCase{"\\\\@0", false}, RawLineCase{"\\\\\x10\x11", false}),
    [](const auto& info) { return CaseName(info.index, info.param.line); });

// Pairs that fill the buffer exactly, and a lone last digit that must make
// it grow, land where the plain byte-by-byte way puts them.
TEST(HexDigitsLineGrowthTest, FillsTheBufferAndGrowsForTheLastDigit) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  std::string text;
  for (int i = 0; i < kDataBufferStep - 2; ++i) text += "5a";
  DoHexLine(run, text.c_str());
  const std::string line = "\\\\0a1b2c3";
  ASSERT_TRUE(DoHexDigitsLine(run.data, line.data(), line.size()));
  // The line gives four bytes, 0a 1b 2c 03, on top of kDataBufferStep - 2. The first two fill the
  // first step exactly, and the other two lie beyond it.
  EXPECT_EQ(run.data.length, kDataBufferStep + 2);
  EXPECT_EQ(run.data.capacity, 2 * kDataBufferStep);
  // Starts one byte before the new data, so the last 5a shows that old bytes survived the growth.
  EXPECT_EQ(Collected(run).substr(kDataBufferStep - 3), "\x5a\x0a\x1b\x2c\x03");
}

// The buffer grows in steps of 0x100000 bytes and keeps what it holds.
TEST(DataBufferTest, GrowsInMebibyteSteps) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  std::string text;
  for (int i = 0; i < kDataBufferStep; ++i) text += i % 2 ? "5a" : "a5";
  DoHexLine(run, text.c_str());
  EXPECT_EQ(run.data.length, kDataBufferStep);
  // A buffer filled to the last byte has not grown yet; the next byte makes it do so.
  EXPECT_EQ(run.data.capacity, kDataBufferStep);
  DoHexLine(run, "01");
  EXPECT_EQ(run.data.length, kDataBufferStep + 1);
  EXPECT_EQ(run.data.capacity, 2 * kDataBufferStep);
  EXPECT_EQ(run.data.bytes.get()[0], 0xA5);
  EXPECT_EQ(run.data.bytes.get()[kDataBufferStep - 1], 0x5A);
  EXPECT_EQ(run.data.bytes.get()[kDataBufferStep], 0x01);

  // Later blocks reuse the storage.
  DoData(run.data);
  // DoData resets the length but not the capacity, so this byte goes into the storage already
  // there.
  DoHexLine(run, "02");
  EXPECT_EQ(run.data.capacity, 2 * kDataBufferStep);
}

}  // namespace

}  // namespace kresp
