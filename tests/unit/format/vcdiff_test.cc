/*
 * Tests VCDIFF in two ways: with patches assembled byte by byte, which reach single rules and
 * faults, and with patches that xdelta3 makes from seeded data. Both go through ApplyVcdiffTo,
 * which returns the error and the image together, so a refused patch can be checked for leaving
 * the image alone. For the hand-made ones, WindowBytes encodes a window and Vcdiff puts the file
 * header before the windows. The xdelta3 tests write files, run the program to encode, and are
 * skipped when it is not installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "memory_console.h"
#include "messages.h"
#include "test_support.h"
#include "vcdiff.h"

namespace kresp {

namespace {

struct Applied {
  const char* error = nullptr;
  std::string image;
};

Applied ApplyVcdiffTo(const std::string& before, const std::string& patchText) {
  MemoryConsole console;
  Run run(console, NoFiles());
  SetImage(run, before);
  // A block of exactly the patch's length, so that a read past it is caught.
  const std::vector<uint8_t> patch(patchText.begin(), patchText.end());
  Applied applied;
  applied.error =
      ErrorOf([&] { ApplyVcdiff(run.image, patch.data(), static_cast<int32_t>(patch.size())); });
  // Read after a refusal as well, so that callers can compare it with what they passed in.
  applied.image = Image(run);
  return applied;
}

// VCDIFF's integers: seven bits a byte, high first.
std::string Number(uint64_t value) {
  // The lowest seven bits go last with the top bit clear, and higher groups are put in front with
  // it set. 300 is 2 * 128 + 44 and gives 82 2C; zero gives one zero byte.
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return bytes;
}

uint32_t Adler32Of(const std::string& bytes) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (const char c : bytes) {
    // The cast matters where char is signed: a byte such as 0xFF would otherwise count as -1. For
    // "ab", a goes 98, 196 and b goes 98, 294, giving 0x012600C4. "ba" gives 0x012700C4, so b is
    // what catches the swapped order in ChecksumFails.
    a = (a + static_cast<uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

using namespace std::string_literals;

// The s suffix keeps the fourth byte, the version 0, which a plain literal would lose on
// conversion to std::string. The first three are V, C and D with the top bit set.
const std::string kMagic = "\xD6\xC3\xC4\x00"s;

struct HandWindow {
  HandWindow(uint8_t indicator, uint64_t segmentLength, uint64_t segmentAt, uint64_t targetLength,
             std::string data, std::string instructions, std::string addresses,
             std::string checked = "")
      : indicator(indicator),
        segmentLength(segmentLength),
        segmentAt(segmentAt),
        targetLength(targetLength),
        data(std::move(data)),
        instructions(std::move(instructions)),
        addresses(std::move(addresses)),
        checked(std::move(checked)) {}

  uint8_t indicator;  // 1 source segment, 2 target segment; Adler-32 added when checked
  // Written, like segmentAt, only when indicator is not zero.
  uint64_t segmentLength;
  // Counted from the start of the source for indicator 1, and from the start of the output so far
  // for 2.
  uint64_t segmentAt;
  uint64_t targetLength;
  // The bytes that ADD instructions take, and one byte for each RUN, in the order of the
  // instructions.
  std::string data;
  // A size that the code itself does not hold follows it, as the 3 does after kRunCode.
  std::string instructions;
  // One entry for each copy, in order; its meaning depends on the mode in the copy's code.
  std::string addresses;
  // The window's result, for its Adler-32; none when empty.
  std::string checked;
};

// The length in front counts everything behind it, so the encoding is built first. A window adding
// "ab" without a checksum becomes 00 08, then 02 00 02 01 00 for target length, delta indicator
// and the three section lengths, then 61 62 03 for data and instruction. The section lengths
// always fit the sections, so rows that need a wrong length spell their bytes by hand.
std::string WindowBytes(const HandWindow& w) {
  const bool sum = !w.checked.empty();
  std::string encoding = Number(w.targetLength) + '\0' + Number(w.data.size()) +
                         Number(w.instructions.size()) + Number(w.addresses.size());
  if (sum) {
    const uint32_t adler = Adler32Of(w.checked);
    for (int shift = 24; shift >= 0; shift -= 8) encoding += static_cast<char>(adler >> shift);
  }
  encoding += w.data + w.instructions + w.addresses;
  // The 4 announces the checksum; without it the four Adler-32 bytes would be read as the start of
  // the data section.
  std::string bytes(1, static_cast<char>(w.indicator | (sum ? 4 : 0)));
  if (w.indicator) bytes += Number(w.segmentLength) + Number(w.segmentAt);
  return bytes + Number(encoding.size()) + encoding;
}

// The default header is a single zero byte: no secondary compressor, no code table and no
// application header. "\x04\x03n/a" sets the application header's bit and gives its length and
// text.
std::string Vcdiff(const std::vector<HandWindow>& windows,
                   const std::string& header = std::string(1, '\0')) {
  std::string patch = kMagic + header;
  for (const HandWindow& w : windows) patch += WindowBytes(w);
  return patch;
}

// Codes of the default table.
constexpr char kRunCode = 0;
// Code 1 is an ADD whose size is written after it, so the sizes held in the code start at 2.
// AddCode(2) is 3.
constexpr char AddCode(int size) { return static_cast<char>(1 + size); }  // size 1 to 17
// A mode has 16 codes, the first of them, 19 for mode 0, with its size written separately.
// CopyCode(0, 4) is 20, and CopyCode(6, 5) is 19 + 96 + 2 = 117. A size outside 4 to 18 would give
// the code of another instruction.
constexpr char CopyCode(int mode, int size) {                             // size 4 to 18
  return static_cast<char>(19 + mode * 16 + size - 3);
}

struct HandCase {
  const char* name;
  std::string source;
  std::string patch;
  std::string target;  // ignored when error is set
  const char* error;   // nullptr: the patch applies
};

class VcdiffHandTest : public ::testing::TestWithParam<HandCase> {};

TEST_P(VcdiffHandTest, AppliesOrLeavesImage) {
  const HandCase& c = GetParam();
  const Applied applied = ApplyVcdiffTo(c.source, c.patch);
  EXPECT_STREQ(applied.error, c.error);
  EXPECT_EQ(applied.image, c.error ? c.source : c.target);
}

// Characters 0 to 9 equal their own address, so expected results can be read off: a copy of 4 from
// address 5 gives 5678.
const std::string kSource = "0123456789abcdef";

// A copy of 4 from address 5, then one of 5 at the same address through the
// "same" cache (mode 6: the address's low byte).
const HandWindow kCachedCopies{1, 16, 0, 9, "", {CopyCode(0, 4), CopyCode(6, 5)}, "\x05\x05"};

// Truncated keeps 12 bytes: 4 of magic, 1 of header, 2 that open the window and 5 one-byte fields,
// so the checksum is missing. EncodingLengthDisagrees declares 8 bytes where fields and sections
// make 7. TargetOverLimit asks for 2^31 bytes, one more than an int32_t holds. NumberOverflows has
// eleven groups of seven bits, 77 in all. CopyCrossesSegmentEnd reads 5 bytes from address 2 of a
// 4-byte segment. Addresses count the segment first and the window's own output after it, so with
// no segment address 0 is the window's first byte.
INSTANTIATE_TEST_SUITE_P(
    Patches, VcdiffHandTest,
    ::testing::Values(
        HandCase{"AddAndRun", kSource,
                 Vcdiff({{0, 0, 0, 5, "abx", {AddCode(2), kRunCode, 3}, "", "abxxx"}}), "abxxx",
                 nullptr},
        // A copy from HERE one back repeats the byte it is writing.
        HandCase{"OverlappingTargetCopy", kSource,
                 Vcdiff({{0, 0, 0, 6, "a", {AddCode(1), CopyCode(1, 5)}, "\x01", "aaaaaa"}}),
                 "aaaaaa", nullptr},
        // From the segment "6789ab": "789a" (SELF 1), then "89ab" through
        // the near cache (mode 2: the last address plus 1).
        HandCase{
            "SourceSegmentAndNearCache", kSource,
            Vcdiff({{1, 6, 6, 8, "", {CopyCode(0, 4), CopyCode(2, 4)}, "\x01\x01", "789a89ab"}}),
            "789a89ab", nullptr},
        HandCase{"SameCache", kSource, Vcdiff({kCachedCopies}), "567856789", nullptr},
        // The second window copies from the first one's result.
        HandCase{"TargetSegment", kSource,
                 Vcdiff({{0, 0, 0, 5, "vwxyz", {AddCode(5)}, ""},
                         {2, 4, 1, 5, "!", {CopyCode(0, 4), AddCode(1)}, "\x00"s, "wxyz!"}}),
                 "vwxyzwxyz!", nullptr},
        HandCase{"NoWindows", kSource, kMagic + '\0', "", nullptr},
        HandCase{"AppHeaderKept", kSource,
                 Vcdiff({{0, 0, 0, 1, "z", {AddCode(1)}, ""}}, "\x04\x03n/a"), "z", nullptr},
        HandCase{"ChecksumFails", kSource, Vcdiff({{0, 0, 0, 2, "ab", {AddCode(2)}, "", "ba"}}), "",
                 msg::kVcdiffWindowChecksum.ja},
        HandCase{"SegmentPastSource", "0123", Vcdiff({{1, 6, 0, 4, "", {CopyCode(0, 4)}, "\x00"s}}),
                 "", msg::kVcdiffPastSource.ja},
        HandCase{"TargetSegmentAhead", kSource,
                 Vcdiff({{0, 0, 0, 1, "a", {AddCode(1)}, ""},
                         {2, 2, 0, 4, "", {CopyCode(0, 4)}, "\x00"s}}),
                 "", msg::kPatchOutOfBounds.ja},
        HandCase{"CopyCrossesSegmentEnd", kSource,
                 Vcdiff({{1, 4, 0, 5, "", {CopyCode(0, 5)}, "\x02"}}), "",
                 msg::kPatchOutOfBounds.ja},
        HandCase{"CopyFromUnwritten", kSource,
                 Vcdiff({{0, 0, 0, 4, "", {CopyCode(0, 4)}, "\x00"s}}), "",
                 msg::kPatchOutOfBounds.ja},
        HandCase{"InstructionPastWindow", kSource, Vcdiff({{0, 0, 0, 1, "ab", {AddCode(2)}, ""}}),
                 "", msg::kPatchOutOfBounds.ja},
        HandCase{"WindowLeftShort", kSource, Vcdiff({{0, 0, 0, 3, "ab", {AddCode(2)}, ""}}), "",
                 msg::kPatchMalformed.ja},
        HandCase{"DataLeftOver", kSource, Vcdiff({{0, 0, 0, 2, "abc", {AddCode(2)}, ""}}), "",
                 msg::kPatchMalformed.ja},
        HandCase{"DataRunsOut", kSource, Vcdiff({{0, 0, 0, 3, "ab", {AddCode(3)}, ""}}), "",
                 msg::kPatchMalformed.ja},
        HandCase{"EncodingLengthDisagrees", kSource,
                 kMagic + '\0' + "\x00\x08\x01\x00\x01\x01\x00"s + "z" + AddCode(1) + "!", "",
                 msg::kPatchMalformed.ja},
        HandCase{
            "Truncated", kSource,
            Vcdiff({{0, 0, 0, 5, "abx", {AddCode(2), kRunCode, 3}, "", "abxxx"}}).substr(0, 12), "",
            msg::kPatchMalformed.ja},
        HandCase{"SourceAndTargetSegment", kSource, Vcdiff({{3, 1, 0, 1, "a", {AddCode(1)}, ""}}),
                 "", msg::kPatchMalformed.ja},
        HandCase{
            "TargetOverLimit", kSource,
            kMagic + '\0' + '\0' + Number(9) + Number(uint64_t{1} << 31) + std::string(4, '\0'), "",
            msg::kPatchTooLarge.ja},
        HandCase{"NumberOverflows", kSource,
                 kMagic + '\0' + '\0' + std::string(10, '\xff') + '\x01', "",
                 msg::kPatchNumberTooLarge.ja},
        HandCase{"DeltaIndicatorWithoutCompressor", kSource,
                 kMagic + '\0' + "\x00\x05\x01\x01\x00\x00\x00"s, "", msg::kPatchMalformed.ja},
        HandCase{"Djw", kSource, kMagic + "\x01\x01", "", msg::kVcdiffDjw.ja},
        HandCase{"Fgk", kSource, kMagic + "\x01\x10", "", msg::kVcdiffFgk.ja},
        HandCase{"UnknownCompressor", kSource, kMagic + "\x01\x07", "", msg::kPatchMalformed.ja},
        HandCase{"CodeTable", kSource, kMagic + "\x02\x05\x04\x03", "", msg::kVcdiffCodeTable.ja},
        HandCase{"LzmaStreamDamaged", kSource,
                 kMagic + "\x01\x02" + "\x00\x0a\x01\x01\x05\x00\x00"s + "\x04zzzz", "",
                 msg::kPatchMalformed.ja}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VcdiffTest, RecognisesHeaderAndKeepsAppHeader) {
  const std::string patch =
      Vcdiff({{1, 16, 0, 4, "", {CopyCode(0, 4)}, "\x03", "3456"}}, "\x04\x05t//s/");
  const auto* bytes = reinterpret_cast<const uint8_t*>(patch.data());
  const auto length = static_cast<int32_t>(patch.size());
  EXPECT_TRUE(HasVcdiffHeader(bytes, length));
  // Reads the facts without an image to change; 16 is the length of kSource, which the window's
  // segment covers whole.
  const VcdiffFacts facts = ReadVcdiff(bytes, length, 16);
  EXPECT_EQ(facts.appHeader, "t//s/");
  EXPECT_EQ(facts.targetSize, 4u);
  EXPECT_EQ(facts.windows, 1);
  EXPECT_TRUE(facts.checksums);
  EXPECT_FALSE(facts.compressed);
  EXPECT_EQ(ApplyVcdiffTo(kSource, patch).image, "3456");
  // Version 1, or header bits no writer sets, are no VCDIFF.
  EXPECT_FALSE(HasVcdiffHeader(reinterpret_cast<const uint8_t*>("\xD6\xC3\xC4\x01\x00"), 5));
  EXPECT_FALSE(HasVcdiffHeader(reinterpret_cast<const uint8_t*>("\xD6\xC3\xC4\x00\x08"), 5));
}

// Patches made by Debian's xdelta3 at test time from seeded data, applied
// here and by xdelta3 -d, which must give the same bytes.
bool HaveXdelta3() { return std::system("command -v xdelta3 >/dev/null 2>&1") == 0; }

// A file that cannot be opened gives an empty string, so a missing file shows up only in the
// checks that follow.
std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Text-like bytes (words from a small vocabulary with some noise), so that
// LZMA has something to compress in every section.
std::string Seeded(uint32_t seed, size_t length) {
  static const std::string kWords[] = {"sprite ",   "palette ",     "tile ",  "bank ", "level ",
                                       "\x00\x01"s, "\xff\xfe\xfd", "music ", "\x7f"};
  // The standard fixes mt19937's numbers, and taking them with % avoids the distributions, whose
  // results differ between libraries. The same seed therefore gives the same bytes everywhere.
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < length) {
    if (random() % 8 == 0) {
      bytes += static_cast<char>(random());
    } else {
      bytes += kWords[random() % std::size(kWords)];
    }
  }
  // The last word may run past length, so the surplus is cut off.
  bytes.resize(length);
  return bytes;
}

enum class Shape { kEdits, kGrowth, kShrink, kMoved, kNoSource };

std::string TargetOf(const std::string& source, Shape shape, uint32_t seed) {
  std::mt19937 random(seed);
  std::string target = source;
  switch (shape) {
    case Shape::kEdits:
    case Shape::kNoSource:
      // Changes at most 200 bytes, since a place may be drawn twice or receive its old value.
      // kNoSource gets the same target; the difference is that the encoder is not given the
      // source.
      for (int i = 0; i < 200; ++i) target[random() % target.size()] = static_cast<char>(random());
      return target;
    case Shape::kGrowth:
      // Separate seeds make the inserted part and the tail different data. The tail is a quarter
      // of the size after the insertion: 300000 becomes 305000, then 381250.
      target.insert(target.size() / 3, Seeded(seed + 1, 5000));
      return target + Seeded(seed + 2, target.size() / 4);
    case Shape::kShrink:
      // Leaves out the bytes from one fifth to one half, so 300000 becomes 210000.
      return target.substr(0, target.size() / 5) + target.substr(target.size() / 2);
    case Shape::kMoved: {
      const size_t third = target.size() / 3;
      // The thirds in reverse order. The first substr runs to the end and so takes the one or two
      // bytes left over by the division, which keeps the length.
      return target.substr(2 * third) + target.substr(third, third) + target.substr(0, third);
    }
  }
  // The named shapes all return above; this covers the path the compiler still sees after the
  // switch.
  return target;
}

struct Xdelta3Case {
  const char* name;
  const char* options;
  Shape shape;
  size_t size;
  const char* error;  // what kresp says of a patch it refuses
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in testing::Test a second
// time, next to the one that TempDirTest already has.
class Xdelta3Test : public TempDirTest, public ::testing::WithParamInterface<Xdelta3Case> {};

TEST_P(Xdelta3Test, GivesWhatXdelta3Gives) {
  if (!HaveXdelta3()) GTEST_SKIP() << "xdelta3 is not installed (Debian package xdelta3)";
  const Xdelta3Case& c = GetParam();
  const std::string source = Seeded(7, c.size);
  const std::string target = TargetOf(source, c.shape, 11);
  WriteFileBytes("source", source);
  WriteFileBytes("target", target);
  // The same option goes to encoding and decoding, as a patch made against a source can need that
  // source again.
  const bool withSource = c.shape != Shape::kNoSource;
  const std::string sourceOption = withSource ? " -s source" : "";
  ASSERT_EQ(std::system(
                ("xdelta3 -e -f " + std::string(c.options) + sourceOption + " target patch.xdelta")
                    .c_str()),
            0);
  ASSERT_EQ(std::system(("xdelta3 -d -f" + sourceOption + " patch.xdelta decoded").c_str()), 0);
  const std::string decoded = ReadFile("decoded");
  // Settles that xdelta3 itself gives back the target, so a later mismatch points at ApplyVcdiff
  // and not at the patch.
  ASSERT_EQ(decoded, target);
  // Without a source the image is a single byte, which the patch must replace and not read.
  const Applied applied = ApplyVcdiffTo(withSource ? source : "x", ReadFile("patch.xdelta"));
  EXPECT_STREQ(applied.error, c.error);
  // A refused patch has no result to compare; DjwRefused is such a row, though xdelta3 has decoded
  // it just before.
  if (c.error) return;
  EXPECT_TRUE(applied.image == decoded) << "the results differ";
}

// 17 << 20 is 17825792 bytes. That needs three windows of 8 MiB even when the size does not
// change, and the grown target of 22288490 bytes needs three as well, so window order and state
// carried between windows are exercised.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Xdelta3Test,
    ::testing::Values(
        Xdelta3Case{"DefaultEdits", "", Shape::kEdits, 300000, nullptr},
        Xdelta3Case{"DefaultGrowth", "", Shape::kGrowth, 300000, nullptr},
        Xdelta3Case{"DefaultShrink", "", Shape::kShrink, 300000, nullptr},
        Xdelta3Case{"DefaultMoved", "", Shape::kMoved, 300000, nullptr},
        Xdelta3Case{"DefaultNoSource", "", Shape::kNoSource, 300000, nullptr},
        Xdelta3Case{"NoSecondaryMoved", "-S none", Shape::kMoved, 300000, nullptr},
        Xdelta3Case{"NoSecondaryNoSource", "-S none", Shape::kNoSource, 300000, nullptr},
        Xdelta3Case{"Level9Growth", "-9", Shape::kGrowth, 300000, nullptr},
        Xdelta3Case{"NoAppHeaderEdits", "-A", Shape::kEdits, 300000, nullptr},
        Xdelta3Case{"NoChecksumsShrink", "-n", Shape::kShrink, 300000, nullptr},
        Xdelta3Case{"DjwRefused", "-S djw", Shape::kGrowth, 300000, msg::kVcdiffDjw.ja},
        // Several windows of 8 MiB, and LZMA streams that run on
        // from one to the next.
        Xdelta3Case{"PastSixteenMiBGrowth", "", Shape::kGrowth, 17 << 20, nullptr},
        Xdelta3Case{"PastSixteenMiBNoSource", "-9", Shape::kNoSource, 17 << 20, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class Xdelta3FaultTest : public TempDirTest {};

// A default patch applied to another file than its source: its window's
// Adler-32 fails, or it reads past the file's end; damaged or cut short, it
// is refused. Nothing changes on any refusal.
TEST_F(Xdelta3FaultTest, RefusesOtherSourceAndDamage) {
  if (!HaveXdelta3()) GTEST_SKIP() << "xdelta3 is not installed (Debian package xdelta3)";
  const std::string source = Seeded(3, 100000);
  // 100000 bytes grow to 105000 and then 131250, far below 8 MiB, so the patch has one window.
  const std::string target = TargetOf(source, Shape::kGrowth, 5);
  WriteFileBytes("source", source);
  WriteFileBytes("target", target);
  ASSERT_EQ(std::system("xdelta3 -e -f -s source target patch.xdelta"), 0);
  const std::string patch = ReadFile("patch.xdelta");
  ASSERT_EQ(ApplyVcdiffTo(source, patch).image, target);

  std::string other = source;
  // The target contains the whole source around its insertion, so a copy brings this byte into the
  // result and the window's checksum fails.
  other[50000] = static_cast<char>(other[50000] ^ 1);
  const Applied wrong = ApplyVcdiffTo(other, patch);
  EXPECT_STREQ(wrong.error, msg::kVcdiffWindowChecksum.ja);
  EXPECT_EQ(wrong.image, other);
  // At 60000 bytes the file ends before parts that the patch copies, so the range is refused
  // before any checksum is compared.
  EXPECT_STREQ(ApplyVcdiffTo(source.substr(0, 60000), patch).error, msg::kVcdiffPastSource.ja);

  // The single window is cut anywhere after the header.
  for (size_t length = 20; length < patch.size(); length += 13) {
    const Applied cut = ApplyVcdiffTo(source, patch.substr(0, length));
    EXPECT_NE(cut.error, nullptr) << length;
    EXPECT_EQ(cut.image, source) << length;
  }
  // Any one byte flipped: refused, or (where the byte says nothing that
  // counts, such as in the file names) the very same result.
  for (size_t at = 4; at < patch.size(); at += 3) {
    std::string damaged = patch;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
    const Applied applied = ApplyVcdiffTo(source, damaged);
    // With an error the image must be the source, without one exactly the target; a wrong result
    // that is not reported fails here.
    EXPECT_EQ(applied.image, applied.error ? source : target) << at;
  }
}

}  // namespace

}  // namespace kresp
