/*
 * Builds small IPS patches from strings, applies them to an image and checks the resulting bytes
 * or, for a malformed patch, the message and an unchanged image. Offset underlies both record
 * builders, and Patch puts the header and footer around their output; rows that test broken
 * framing spell those parts by hand. With works out expected images apart from the code under
 * test. One parameterized test runs the table, and a separate test covers an offset whose bytes
 * equal the footer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ips.h"
#include "memory_console.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

std::string Offset(uint32_t offset) {
  return {static_cast<char>(offset >> 16), static_cast<char>(offset >> 8),
          static_cast<char>(offset)};
}

// The size is 16 bits, high byte first, so data may have at most 65535 bytes. It must not be
// empty, since a size of zero marks a run-length record. Data(1, "XY") gives 00 00 01 00 02 58 59.
std::string Data(uint32_t offset, const std::string& data) {
  return Offset(offset) + static_cast<char>(data.size() >> 8) + static_cast<char>(data.size()) +
         data;
}

// The two zero bytes stand where a data record has its size. They come from a counted std::string
// because a literal of zeros would append nothing.
std::string RunLength(uint32_t offset, uint16_t count, char value) {
  return Offset(offset) + std::string(2, '\0') + static_cast<char>(count >> 8) +
         static_cast<char>(count) + value;
}

std::string Patch(const std::string& records) { return "PATCH" + records + "EOF"; }

// The image with bytes written at offset, zero-filled up to it if needed.
std::string With(std::string image, size_t offset, const std::string& bytes) {
  // std::string::replace throws when offset lies past the end, so the image grows first. With(k4,
  // 8, "XY") makes ten bytes: abcd, four zeros, XY.
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), '\0');
  return image.replace(offset, bytes.size(), bytes);
}

const std::string k4 = "abcd";
const std::string k256 = Counting(0x100);

struct IpsCase {
  const char* name;
  std::string before;
  std::string patch;
  std::string after;  // ignored when error is set
  const char* error;  // nullptr: the patch applies
};

class ApplyIpsTest : public ::testing::TestWithParam<IpsCase> {};

TEST_P(ApplyIpsTest, AppliesOrLeavesImage) {
  const IpsCase& c = GetParam();
  MemoryConsole console;
  // Qualified because inside a test body the plain name finds testing::Test's own member Run.
  kresp::Run run(console, NoFiles());
  SetImage(run, c.before);
  // A block of exactly the patch's length, so that a read past it is caught.
  const std::vector<uint8_t> patch(c.patch.begin(), c.patch.end());
  // EXPECT_STREQ takes two null pointers as equal, which is how a row without an error passes.
  EXPECT_STREQ(
      ErrorOf([&] { ApplyIps(run.image, patch.data(), static_cast<int32_t>(patch.size())); }),
      c.error);
  EXPECT_EQ(Image(run), c.error ? c.before : c.after);
  EXPECT_EQ(console.output, "");
}

// Four valid records that would grow the four-byte image to 0x24 bytes, the run at 0x20 reaching
// furthest. FifthRecordMalformed puts a broken record after them.
const std::string kGrowingRecords =
    Data(0, "Q") + Data(0x10, "R") + RunLength(0x20, 4, 'S') + Data(2, "T");

// kIpsRecordMalformed is expected where a record's body is too short, kPatchMalformed where the
// header, the footer or a record's first five bytes are not complete. EOFxyz reads as offset
// 0x454F46 and size 0x7879 with one byte left, so the record is at fault; EOF 00 01 z is a whole
// record, after which the footer is missing. A zero-count run at 8 still grows abcd to eight
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Patches, ApplyIpsTest,
    ::testing::Values(
        IpsCase{"HeaderAndFooterOnly", k4, "PATCHEOF", k4, nullptr},
        IpsCase{"DataRecord", k4, Patch(Data(1, "XY")), "aXYd", nullptr},
        IpsCase{"RunLengthRecord", k4, Patch(RunLength(1, 2, 'z')), "azzd", nullptr},
        IpsCase{"LaterRecordWins", k4, Patch(Data(0, "XYZ") + RunLength(1, 1, 'r')), "XrZd",
                nullptr},
        IpsCase{"GrowthZeroFillsGap", k256, Patch(Data(0x200, "WXYZ")), With(k256, 0x200, "WXYZ"),
                nullptr},
        IpsCase{"LaterShorterRecordKeepsLength", k4, Patch(Data(8, "XY") + Data(5, "Q")),
                With(With(k4, 8, "XY"), 5, "Q"), nullptr},
        IpsCase{"FurtherRecordGrowsAgain", k4, Patch(Data(6, "X") + Data(9, "Y")),
                With(With(k4, 6, "X"), 9, "Y"), nullptr},
        IpsCase{"RunLengthCountZeroPastEnd", k4, Patch(RunLength(8, 0, 'v')),
                k4 + std::string(4, '\0'), nullptr},
        IpsCase{"RunLengthCountZeroInside", k4, Patch(RunLength(1, 0, 'v')), k4, nullptr},
        IpsCase{"RunLengthLongerThanRestOfPatch", k4, Patch(RunLength(0, 0x1000, 'w')),
                std::string(0x1000, 'w'), nullptr},
        IpsCase{"Empty", k4, "", "", msg::kPatchMalformed.ja},
        IpsCase{"ShorterThanHeader", k4, "PATC", "", msg::kPatchMalformed.ja},
        IpsCase{"HeaderOnly", k4, "PATCH", "", msg::kPatchMalformed.ja},
        IpsCase{"SixBytes", k4, "PATCHE", "", msg::kPatchMalformed.ja},
        IpsCase{"SevenBytes", k4, "PATCHEO", "", msg::kPatchMalformed.ja},
        IpsCase{"LowerCaseHeader", k4, "patchEOF", "", msg::kPatchMalformed.ja},
        IpsCase{"LastHeaderByteWrong", k4, "PATChEOF", "", msg::kPatchMalformed.ja},
        IpsCase{"LowerCaseFooter", k4, "PATCHeof", "", msg::kPatchMalformed.ja},
        IpsCase{"FourBytesAfterRecord", k4, "PATCH" + Data(0, "X") + "EOFX", "",
                msg::kPatchMalformed.ja},
        IpsCase{"RunLengthCut", k4, "PATCH" + Offset(0) + std::string(2, '\0') + "EO", "",
                msg::kIpsRecordMalformed.ja},
        IpsCase{"DataPastEndOfPatch", k4,
                "PATCH" + Offset(0) +
                    std::string("\x00\x10"
                                "abcEOF",
                                8),
                "", msg::kIpsRecordMalformed.ja},
        IpsCase{"DataOneByteShort", k4,
                "PATCH" + Offset(0) +
                    std::string("\x00\x04"
                                "abc",
                                5),
                "", msg::kIpsRecordMalformed.ja},
        // Three bytes after the footer turn it into one more record's offset.
        IpsCase{"ExtraBytesReadAsDataRecord", k4, Patch(Data(0, "X")) + "xyz", "",
                msg::kIpsRecordMalformed.ja},
        IpsCase{"ExtraBytesReadAsRunLength", k4, Patch(Data(0, "X")) + std::string(3, '\0'), "",
                msg::kIpsRecordMalformed.ja},
        IpsCase{"ExtraBytesReadAsShortRecord", k4, Patch(Data(0, "X")) + std::string("\0\x01z", 3),
                "", msg::kPatchMalformed.ja},
        // Neither the earlier records' bytes nor their growth reach the image.
        IpsCase{"FifthRecordMalformed", k4,
                "PATCH" + kGrowingRecords + Offset(0) +
                    std::string("\x00\x09"
                                "abEOF",
                                7),
                "", msg::kIpsRecordMalformed.ja}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset bytes that spell the footer make an ordinary record.
TEST(ApplyIpsFooterOffsetTest, RecordAtOffsetEOF) {
  MemoryConsole console;
  kresp::Run run(console, NoFiles());
  SetImage(run, k4);
  // 0x45, 0x4F and 0x46 are the letters E, O and F, so the footer's bytes come right after the
  // header. The second record, at offset 0, shows that reading went on past them.
  const std::string patch = Patch(Data(0x454F46, "Z") + Data(0, "A"));
  ApplyIps(run.image, reinterpret_cast<const uint8_t*>(patch.data()),
           static_cast<int32_t>(patch.size()));
  // An assertion, because the reads below index up to 0x454F46.
  ASSERT_EQ(run.image.length, 0x454F47);
  EXPECT_EQ(run.image.bytes.get()[0], 'A');
  EXPECT_EQ(run.image.bytes.get()[4], 0);
  EXPECT_EQ(run.image.bytes.get()[0x454F45], 0);
  EXPECT_EQ(run.image.bytes.get()[0x454F46], 'Z');
}

}  // namespace

}  // namespace kresp
