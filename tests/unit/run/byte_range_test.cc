/*
 * Runs the insert, copy, invert, bit-reverse and write-from-file commands against a small
 * in-memory image, then compares the image, the error and the console text with what is expected.
 * Two tables drive the simpler commands: one lists arguments that must change or keep the image
 * without output, the other lists arguments that must be refused with the image left alone.
 * Handlers are called directly with their argument text, except in the comment test, which
 * normalizes a whole line and dispatches it. The write-from-file tests add a fixture that holds
 * the input files in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "byte_range.h"
#include "dispatcher.h"
#include "line_reader.h"
#include "memory_console.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

using Handler = void (*)(Run&, const char*);

// One accepted call. Numbers in args are hexadecimal, so "10" is offset 16, the end of a 16-byte
// image. Images containing zero bytes need std::string with an explicit length, because conversion
// from a plain literal stops at the first zero.
struct ChangeCase {
  const char* name;
  Handler handler;
  const char* args;
  std::string before;
  std::string after;
};

class ByteRangeChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ByteRangeChangeTest, ChangesTheImage) {
  const ChangeCase& c = GetParam();
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, c.before);
  // A null result means the handler raised no error; on failure the console text is shown to help
  // find the cause.
  EXPECT_EQ(ErrorOf([&] { c.handler(run, c.args); }), nullptr) << console.output;
  EXPECT_EQ(Image(run), c.after);
  EXPECT_EQ(console.output, "");
}

const std::string k16 = Counting(16);
const std::string k6 = Counting(6);

// Takes the bytes by value, so the shared constants stay unchanged. There is no bounds check: from
// + count must not exceed the length. Invert(k16, 14, 2) turns the last two bytes, 0e 0f, into f1
// f0.
std::string Invert(std::string bytes, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  return bytes;
}

// Copy arguments run destination, size, source. In CopyUpOverlapping, "2 4 0" moves bytes 0-3 onto
// 2-5 and must give 00 01 00 01 02 03; a plain forward byte loop would reread its own output and
// end in 00 01. An insert or empty copy at offset 16 is accepted, since the end itself is a valid
// position. For exor, a zero or negative size does nothing, and with size zero even a negative
// offset passes.
INSTANTIATE_TEST_SUITE_P(
    Commands, ByteRangeChangeTest,
    ::testing::Values(
        ChangeCase{"InsertAtStart", DoInsert, "0 3 ff", k16, "\xff\xff\xff" + k16},
        ChangeCase{"InsertAtEndAppends", DoInsert, "10 2 0", k16, k16 + std::string(2, '\0')},
        ChangeCase{"InsertNothing", DoInsert, "4 0 0", k16, k16},
        ChangeCase{"InsertTakesLowByteOfFill", DoInsert, "2 2 1ab", k6,
                   std::string("\x00\x01\xab\xab\x02\x03\x04\x05", 8)},
        ChangeCase{"CopyDown", DoCopy, "0 4 2", k6, std::string("\x02\x03\x04\x05\x04\x05", 6)},
        ChangeCase{"CopyUpOverlapping", DoCopy, "2 4 0", k6,
                   std::string("\x00\x01\x00\x01\x02\x03", 6)},
        ChangeCase{"CopyBothEndsAtEnd", DoCopy, "c 4 c", k16, k16},
        ChangeCase{"CopyNothingAtEnd", DoCopy, "10 0 0", k16, k16},
        ChangeCase{"CopyIgnoresTrailingWords", DoCopy, "0 1 5 and more", k6,
                   std::string("\x05\x01\x02\x03\x04\x05", 6)},
        ChangeCase{"ExorInverts", DoExor, "0 2", "\x0f\xf0", "\xf0\x0f"},
        ChangeCase{"ExorEndingAtEnd", DoExor, "e 2", k16, Invert(k16, 14, 2)},
        ChangeCase{"ExorNumberForms", DoExor, "0x1 +2", k16, Invert(k16, 1, 2)},
        ChangeCase{"ExorSizeZero", DoExor, "5 0", k16, k16},
        ChangeCase{"ExorSizeNegative", DoExor, "5 -3", k16, k16},
        ChangeCase{"ExorNegativeOffsetSizeZero", DoExor, "-5 0", k16, k16},
        ChangeCase{"RevbitReverses", DoRevbit, "0 4", "\x01\x12\xf0\xa5", "\x80\x48\x0f\xa5"},
        ChangeCase{"RevbitSizeZero", DoRevbit, "10 0", k16, k16}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  Handler handler;
  const char* args;
  const char* context;  // nullptr: nothing printed
  const char* error;
};

class ByteRangeRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ByteRangeRefusalTest, PrintsContextAndLeavesImage) {
  const RefusalCase& c = GetParam();
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, k16);
  // Compares message text, not pointers, so the case may name the message from the table directly.
  EXPECT_STREQ(ErrorOf([&] { c.handler(run, c.args); }), c.error);
  EXPECT_EQ(console.output, c.context ? Fill(c.context, c.args) : "");
  EXPECT_EQ(Image(run), k16);
}

// The limits are tested one step past the end: "f 2 0" would reach 15 + 2 = 17 in 16 bytes, and
// offset 11 (17) is refused even for an empty copy. Offsets such as 7fffffff check that the end is
// not computed with a 32-bit sum that wraps to a negative value and passes. InsertBeyondInt32
// would grow the image to 7ffffff0 + 10 = 80000000, one more than a signed 32-bit size holds.
// 80000000 as an offset counts as negative, hence bad arguments rather than beyond the end.
INSTANTIATE_TEST_SUITE_P(
    Commands, ByteRangeRefusalTest,
    ::testing::Values(
        RefusalCase{"InsertTwoNumbers", DoInsert, "1 2", msg::kInsertContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"InsertNotHex", DoInsert, "1 zz 0", msg::kInsertContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"InsertNegativeOffset", DoInsert, "-1 1 0", msg::kInsertContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"InsertNegativeSize", DoInsert, "0 -1 0", msg::kInsertContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"InsertPastEnd", DoInsert, "11 1 0", msg::kInsertContext.ja,
                    msg::kWriteBeyondEnd.ja},
        RefusalCase{"InsertBeyondInt32", DoInsert, "0 7ffffff0 0", nullptr, msg::kOutOfMemory.ja},
        RefusalCase{"CopyTwoNumbers", DoCopy, "0 4", msg::kCopyContext.ja, msg::kBadArguments.ja},
        RefusalCase{"CopySourcePastEnd", DoCopy, "0 2 f", msg::kCopyContext.ja,
                    msg::kCopyBeyondEnd.ja},
        RefusalCase{"CopyDestinationPastEnd", DoCopy, "f 2 0", msg::kCopyContext.ja,
                    msg::kCopyBeyondEnd.ja},
        RefusalCase{"CopyNothingPastEnd", DoCopy, "11 0 0", msg::kCopyContext.ja,
                    msg::kCopyBeyondEnd.ja},
        RefusalCase{"CopyNoWrapAround", DoCopy, "7fffffff 1 0", msg::kCopyContext.ja,
                    msg::kCopyBeyondEnd.ja},
        RefusalCase{"CopyNegativeDestination", DoCopy, "-1 1 0", msg::kCopyContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"CopyNegativeSource", DoCopy, "0 1 -1", msg::kCopyContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"CopyNegativeSize", DoCopy, "4 -2 4", msg::kCopyContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"ExorOneNumber", DoExor, "0", msg::kExorContext.ja, msg::kBadArguments.ja},
        RefusalCase{"ExorNotHex", DoExor, "10 zz", msg::kExorContext.ja, msg::kBadArguments.ja},
        RefusalCase{"ExorCommaEndsNumber", DoExor, "0,1", msg::kExorContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"ExorPastEnd", DoExor, "10 1", msg::kExorContext.ja, msg::kWriteBeyondEnd.ja},
        RefusalCase{"ExorNoWrapAround", DoExor, "7fffffff 7fffffff", msg::kExorContext.ja,
                    msg::kWriteBeyondEnd.ja},
        RefusalCase{"ExorNegativeOffset", DoExor, "-1 2", msg::kExorContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"RevbitOneNumber", DoRevbit, "1", msg::kRevbitContext.ja,
                    msg::kBadArguments.ja},
        RefusalCase{"RevbitPastEnd", DoRevbit, "f 2", msg::kRevbitContext.ja,
                    msg::kWriteBeyondEnd.ja},
        RefusalCase{"RevbitNegativeOffset", DoRevbit, "80000000 1", msg::kRevbitContext.ja,
                    msg::kBadArguments.ja}),
    [](const auto& info) { return std::string(info.param.name); });

// The insert puts 16 zeros in front, so offset 16 now holds the former first byte, 00, which
// becomes ff. Against the image as first set, the same offset would lie past the end.
TEST(ByteRangeTest, OffsetsFollowEarlierInsert) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, k16);
  DoInsert(run, "0 10 0");
  DoExor(run, "10 1");
  EXPECT_EQ(Image(run), std::string(16, '\0') + Invert(k16, 0, 1));
}

// Reversing twice would also restore the image if the command did nothing, so the state after one
// pass is checked too: 01 becomes 80, 12 becomes 48, and 3C reads the same both ways. The size
// "100" is 256, covering all byte values.
TEST(ByteRangeTest, RevbitTwiceRestoresEveryByteValue) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  const std::string all = Counting(256);
  SetImage(run, all);
  DoRevbit(run, "0 100");
  const std::string once = Image(run);
  DoRevbit(run, "0 100");
  EXPECT_EQ(Image(run), all);
  // The cast matters where char is signed: 0x80 would otherwise compare as -128.
  EXPECT_EQ(static_cast<uint8_t>(once[0x01]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(once[0x12]), 0x48);
  EXPECT_EQ(static_cast<uint8_t>(once[0x3C]), 0x3C);
}

TEST(ByteRangeTest, CommentPrintsNormalizedText) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  // The literal is split because a hex escape takes in all following hex digits, so "\x83A" would
  // be one escape. In Shift_JIS, 83 41 is a single character, so its second byte must stay 'A'
  // while the ordinary letters are lowered.
  std::string line =
      "\\COMMENT Hello  World\t\x83"
      "A";
  NormalizeLine(line.data());
  DispatchCommand(run, line.c_str());
  EXPECT_EQ(console.output, Fill(msg::kComment.ja,
                                 "hello world \x83"
                                 "A"));
}

// \write_o reads its input file from the run's files.
class WriteOTest : public MemoryFilesTest {
 protected:
  void SetUp() override {
    PutFile("in.bin", "\xaa\xbb\xcc\xdd");
    PutFile("empty.bin", "");
    SetImage(run, k16);
  }

  // Must be declared before run, which is constructed with it; members are initialized in
  // declaration order.
  MemoryConsole console;
  kresp::Run run{console, files};
};

TEST_F(WriteOTest, WritesLeadingBytesOfFile) {
  // Size -1, also written ffffffff, takes the whole file: at offset c, 12 + 4 = 16 just fits.
  // Words after the size are ignored.
  struct {
    const char* args;
    size_t offset;
    std::string written;
  } cases[] = {
      {"in.bin 0 -1", 0, "\xaa\xbb\xcc\xdd"},
      {"in.bin c ffffffff", 12, "\xaa\xbb\xcc\xdd"},
      {"in.bin 3 2 remark", 3, "\xaa\xbb"},
      {"in.bin 10 0", 16, ""},
  };
  for (const auto& c : cases) {
    // The cases share one run, so the image is reset to keep earlier writes out of the comparison.
    SetImage(run, k16);
    EXPECT_EQ(ErrorOf([&] { DoWriteO(run, c.args); }), nullptr) << c.args;
    EXPECT_EQ(Image(run), std::string(k16).replace(c.offset, c.written.size(), c.written))
        << c.args;
  }
  EXPECT_EQ(console.output, "");
}

TEST_F(WriteOTest, RefusesWithContextAndLeavesImage) {
  // One byte over the longest accepted name.
  const std::string longName(1024, 'n');
  // Kept in a named string because the table below stores a pointer into it.
  const std::string longArgs = longName + " 0 1";
  struct {
    const char* args;
    std::string loaderLine;  // printed before the context line
    // A missing file with too few numbers gives bad arguments and no loader line, so the arguments
    // are checked before the file is opened. Size -2 is refused although -1 is accepted.
    const char* error;
  } cases[] = {
      {"in.bin 0 5", "", msg::kWriteOSizeTooLarge.ja},
      {"in.bin d -1", "", msg::kWriteOBeyondTarget.ja},
      {"in.bin 11 0", "", msg::kWriteOBeyondTarget.ja},
      {"in.bin 7fffffff 1", "", msg::kWriteOBeyondTarget.ja},
      {"missing.bin 0", "", msg::kBadArguments.ja},
      {"missing.bin", "", msg::kBadArguments.ja},
      {"in.bin -1 1", "", msg::kBadArguments.ja},
      {"in.bin 0 -2", "", msg::kBadArguments.ja},
      {longArgs.c_str(), "", msg::kBadArguments.ja},
      {"missing.bin 0 1", Fill(msg::kLoadCannotOpenContext.ja, "missing.bin"),
       msg::kLoadCannotOpen.ja},
      {"empty.bin 0 1", Fill(msg::kLoadCannotReadContext.ja, "empty.bin"), msg::kLoadCannotRead.ja},
  };
  for (const auto& c : cases) {
    // Output accumulates in the shared console, so it is emptied for an exact match per case.
    console.output.clear();
    EXPECT_STREQ(ErrorOf([&] { DoWriteO(run, c.args); }), c.error) << c.args;
    EXPECT_EQ(console.output, c.loaderLine + Fill(msg::kWriteOContext.ja, c.args)) << c.args;
    EXPECT_EQ(Image(run), k16) << c.args;
  }
}

// 1023 bytes is the longest name taken; it reaches the loader whole.
TEST_F(WriteOTest, LongestFileNameIsOpenedUncut) {
  const std::string name(1023, 'n');
  const std::string args = name + " 0 1";
  // No file has this name, so the open error shows that the length check let it through, and the
  // loader's message reveals the name it received.
  EXPECT_STREQ(ErrorOf([&] { DoWriteO(run, args.c_str()); }), msg::kLoadCannotOpen.ja);
  EXPECT_EQ(console.output,
            Fill(msg::kLoadCannotOpenContext.ja, name) + Fill(msg::kWriteOContext.ja, args));
}

}  // namespace

}  // namespace kresp
