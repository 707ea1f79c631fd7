/*
 * Applies BPS, UPS and IPS patches to small images and checks the result, or the error and that
 * the image is then unchanged. Valid patches come mostly from the encoders, while damaged ones are
 * put together by hand or made from valid ones by flipping a byte, cutting and resealing. All of
 * them go through ApplyTo, which sets up a run with the starting image, catches the error and
 * hands back the image as it was left. The tables of cases then differ only in the decoder they
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bps.h"
#include "ips.h"
#include "memory_console.h"
#include "messages.h"
#include "patch_encoders.h"
#include "test_support.h"
#include "ups.h"

namespace kresp {

namespace {

using namespace test;

const std::string kSource = "the quick brown fox jumps over the lazy dog";

// Five bytes change in place at offset 4 and 14 are appended, so the 43 bytes of the source become
// 57. One pair thus covers both an edit and growth.
std::string Edited() {
  std::string target = kSource;
  target.replace(4, 5, "QUICK");
  return target + " and runs away";
}

// The patch with its own CRC-32 made right again after an edit, so that the
// check behind it is reached.
std::string Resealed(std::string patch) {
  // The last four bytes are taken as the old checksum, so the patch must have at least that many.
  // What this changes shows in the cases with byte 20 flipped: as it is, the patch stops at its
  // own checksum with kPatchChecksumBad; resealed, it gets as far as the target's checksum and
  // gives kPatchDamaged.
  patch.resize(patch.size() - 4);
  return patch + LittleEndian(CrcOf(patch));
}

// Flipping a bit always changes the byte, whatever it was, which writing a fixed value would not
// ensure. The position must lie inside the patch.
std::string Flipped(std::string patch, size_t at) {
  patch[at] = static_cast<char>(patch[at] ^ 0x40);
  return patch;
}

// The outcome of one attempt. A null error means that the decoder returned normally, and only then
// does matches hold its answer; after an error it stays false.
struct Applied {
  const char* error = nullptr;
  bool matches = false;
  std::string image;
};

template <typename F>
Applied ApplyTo(const std::string& before, const std::string& patchText, F apply) {
  MemoryConsole console;
  Run run(console, NoFiles());
  SetImage(run, before);
  // A block of exactly the patch's length, so that a read past it is caught.
  const std::vector<uint8_t> patch(patchText.begin(), patchText.end());
  Applied applied;
  applied.error = ErrorOf([&] {
    applied.matches = apply(run.image, patch.data(), static_cast<int32_t>(patch.size()));
  });
  // Read after a failure too, so that tests can see whether a refused patch has touched the image.
  applied.image = Image(run);
  return applied;
}

Applied ApplyBpsTo(const std::string& before, const std::string& patch) {
  return ApplyTo(before, patch, [](TargetImage& image, const uint8_t* p, int32_t n) {
    return ApplyBps(image, p, n);
  });
}

Applied ApplyUpsTo(const std::string& before, const std::string& patch,
                   UpsDirection direction = UpsDirection::kForward) {
  return ApplyTo(before, patch, [direction](TargetImage& image, const uint8_t* p, int32_t n) {
    return ApplyUps(image, p, n, direction);
  });
}

struct PatchCase {
  const char* name;
  std::string source;
  std::string patch;
  std::string target;  // ignored when error is set
  const char* error;   // nullptr: the patch applies
};

class BpsTest : public ::testing::TestWithParam<PatchCase> {};

TEST_P(BpsTest, AppliesOrLeavesImage) {
  // On an error the image must still be the source, byte for byte, so a decoder may not change it
  // before the patch has passed its checks.
  const PatchCase& c = GetParam();
  const Applied applied = ApplyBpsTo(c.source, c.patch);
  EXPECT_STREQ(applied.error, c.error);
  EXPECT_EQ(applied.image, c.error ? c.source : c.target);
  if (!c.error) {
    EXPECT_TRUE(applied.matches);
  }
}

// Eight bytes at offsets 0 to 7; the cases that go out of bounds are counted from this length.
const std::string kAbc = "abcdefgh";

// In "Copies" the source position goes from 0 to 5 and copies "fgh", which leaves it at 8; the
// move by -8 takes it back to 0 for "abc". The target copy then starts at offset 5, the last byte
// written, and reads each c it has just added, five times over. The bounds are missed by one: two
// bytes from source offset 7 would need offset 8, and a target copy from offset 1 after a single
// written byte has nothing to read. The size 1 << 31 is one more than int32_t holds.
INSTANTIATE_TEST_SUITE_P(
    Patches, BpsTest,
    ::testing::Values(
        PatchCase{"Encoded", kSource, EncodeBps(kSource, Edited()), Edited(), nullptr},
        PatchCase{"Shrinks", kSource, EncodeBps(kSource, "the"), "the", nullptr},
        PatchCase{"ToEmpty", kSource, EncodeBps(kSource, ""), "", nullptr},
        // Copies move back and forth through the source; the target copy
        // repeats the bytes it is writing.
        PatchCase{"Copies", kAbc,
                  Bps(kAbc, "fghabcccccc",
                      Action(kSourceCopy, 3) + Move(5) + Action(kSourceCopy, 3) + Move(-8) +
                          Action(kTargetCopy, 5) + Move(5)),
                  "fghabcccccc", nullptr},
        PatchCase{"PatchCrcBad", kSource, Flipped(EncodeBps(kSource, Edited()), 20), "",
                  msg::kPatchChecksumBad.ja},
        PatchCase{"Truncated", kSource, EncodeBps(kSource, Edited()).substr(0, 30), "",
                  msg::kPatchChecksumBad.ja},
        PatchCase{"TooShort", kSource, "BPS1", "", msg::kPatchMalformed.ja},
        PatchCase{"ActionsCutShort", kSource,
                  Resealed(EncodeBps(kSource, Edited()).substr(0, 30) + std::string(12, '\0')), "",
                  msg::kPatchMalformed.ja},
        PatchCase{"TargetCrcBadFromSource", kSource,
                  Resealed(Flipped(EncodeBps(kSource, Edited()), 20)), "", msg::kPatchDamaged.ja},
        PatchCase{"SourceReadPastSource", "ab", Bps("ab", "abc", Action(kSourceRead, 3)), "",
                  msg::kPatchOutOfBounds.ja},
        PatchCase{"ActionPastTarget", kAbc, Bps(kAbc, "ab", Action(kSourceRead, 3)), "",
                  msg::kPatchOutOfBounds.ja},
        PatchCase{"SourceCopyBeforeStart", kAbc, Bps(kAbc, "ab", Action(kSourceCopy, 2) + Move(-1)),
                  "", msg::kPatchOutOfBounds.ja},
        PatchCase{"SourceCopyPastEnd", kAbc, Bps(kAbc, "ab", Action(kSourceCopy, 2) + Move(7)), "",
                  msg::kPatchOutOfBounds.ja},
        PatchCase{"TargetCopyOfUnwritten", kAbc,
                  Bps(kAbc, "aaa", Action(kSourceRead, 1) + Action(kTargetCopy, 2) + Move(1)), "",
                  msg::kPatchOutOfBounds.ja},
        PatchCase{"TargetReadPastActions", kAbc, Bps(kAbc, "abc", Action(kTargetRead, 3) + "ab"),
                  "", msg::kPatchMalformed.ja},
        PatchCase{"TargetLeftShort", kAbc, Bps(kAbc, "abc", Action(kSourceRead, 2)), "",
                  msg::kPatchMalformed.ja},
        PatchCase{"MetadataPastActions", kAbc,
                  WithTrailer("BPS1" + Number(8) + Number(0) + Number(100), CrcOf(kAbc), 0), "",
                  msg::kPatchMalformed.ja},
        PatchCase{"NumberOverflows", kAbc, WithTrailer("BPS1" + std::string(10, '\x7f'), 0, 0), "",
                  msg::kPatchNumberTooLarge.ja},
        PatchCase{"TargetSizeOverLimit", kAbc,
                  WithTrailer("BPS1" + Number(8) + Number(uint64_t{1} << 31) + Number(0), 0, 0), "",
                  msg::kPatchTooLarge.ja}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BpsTest, KeepsMetadataForDisplay) {
  const std::string patch = Bps(kAbc, kAbc, Action(kSourceRead, 8), "<title>x</title>");
  // Reading the facts takes the patch alone, without a source image.
  const PatchFacts facts =
      ReadBps(reinterpret_cast<const uint8_t*>(patch.data()), static_cast<int32_t>(patch.size()));
  EXPECT_EQ(facts.metadata, "<title>x</title>");
  EXPECT_EQ(facts.sourceSize, 8u);
  EXPECT_EQ(facts.targetCrc, CrcOf(kAbc));
  EXPECT_EQ(ApplyBpsTo(kAbc, patch).image, kAbc);
}

// From another file than the patch's source, a result other than the patch's
// is the user's choice, not a damaged patch: kept, and reported as differing.
TEST(BpsTest, OtherSourceKeepsResultThatDiffers) {
  // The patch leaves the first two bytes as the source has them, so XY passes through into the
  // result while the edits further on still land. The length stays 43, so only the content differs
  // from the patch's source.
  const Applied applied = ApplyBpsTo("XY" + kSource.substr(2), EncodeBps(kSource, Edited()));
  EXPECT_EQ(applied.error, nullptr);
  EXPECT_FALSE(applied.matches);
  EXPECT_EQ(applied.image, "XY" + Edited().substr(2));
}

class UpsTest : public ::testing::TestWithParam<PatchCase> {};

TEST_P(UpsTest, AppliesOrLeavesImage) {
  const PatchCase& c = GetParam();
  const Applied applied = ApplyUpsTo(c.source, c.patch);
  EXPECT_STREQ(applied.error, c.error);
  EXPECT_EQ(applied.image, c.error ? c.source : c.target);
  // A refused patch has produced no target to lead back from.
  if (c.error) return;
  EXPECT_TRUE(applied.matches);
  // The same patch leads back.
  const Applied back = ApplyUpsTo(c.target, c.patch, UpsDirection::kBackward);
  EXPECT_EQ(back.error, nullptr);
  EXPECT_TRUE(back.matches);
  EXPECT_EQ(back.image, c.source);
}

// Both files of the handmade cases have 8 bytes. A skip of 9 ends beyond them; a skip of 7 leaves
// room for one byte, so the second byte of the hunk falls on offset 8. A hunk ends with a zero
// byte, and "HunkWithoutEnd" reaches the trailer without one. "TooShort" has 15 bytes, fewer than
// the 16 that the signature and three checksums take by themselves.
INSTANTIATE_TEST_SUITE_P(
    Patches, UpsTest,
    ::testing::Values(
        PatchCase{"Grows", kSource, EncodeUps(kSource, Edited()), Edited(), nullptr},
        PatchCase{"Shrinks", Edited(), EncodeUps(Edited(), kSource), kSource, nullptr},
        PatchCase{"LastByteDiffers", kAbc, EncodeUps(kAbc, "abcdefgX"), "abcdefgX", nullptr},
        PatchCase{"Same", kAbc, EncodeUps(kAbc, kAbc), kAbc, nullptr},
        PatchCase{"PatchCrcBad", kSource, Flipped(EncodeUps(kSource, Edited()), 8), "",
                  msg::kPatchChecksumBad.ja},
        PatchCase{"TargetCrcBadFromSource", kSource,
                  Resealed(Flipped(EncodeUps(kSource, Edited()), 8)), "", msg::kPatchDamaged.ja},
        PatchCase{"SkipPastBoth", kAbc,
                  WithTrailer("UPS1" + Number(8) + Number(8) + Number(9) + "\x01" + '\0',
                              CrcOf(kAbc), CrcOf(kAbc)),
                  "", msg::kPatchOutOfBounds.ja},
        PatchCase{"HunkPastBoth", kAbc,
                  WithTrailer("UPS1" + Number(8) + Number(8) + Number(7) + "\x01\x01" + '\0',
                              CrcOf(kAbc), CrcOf(kAbc)),
                  "", msg::kPatchOutOfBounds.ja},
        PatchCase{"HunkWithoutEnd", kAbc,
                  WithTrailer("UPS1" + Number(8) + Number(8) + Number(0) + "\x01", CrcOf(kAbc),
                              CrcOf(kAbc)),
                  "", msg::kPatchMalformed.ja},
        PatchCase{"SourceSizeOverLimit", kAbc,
                  WithTrailer("UPS1" + Number(uint64_t{1} << 31) + Number(8), 0, 0), "",
                  msg::kPatchTooLarge.ja},
        PatchCase{"TooShort", kAbc, "UPS1" + std::string(11, '\0'), "", msg::kPatchMalformed.ja}),
    [](const auto& info) { return std::string(info.param.name); });

// Recognition and application are expected separately: a patch can be recognised as a file and
// still fail, as one whose truncation size lies past the end does.
struct IpsFileCase {
  const char* name;
  std::string patch;
  bool isPatchFile;
  std::string after;  // ignored when error is set
  const char* error;
};

class IpsFileTest : public ::testing::TestWithParam<IpsFileCase> {};

TEST_P(IpsFileTest, TruncationAndRecognition) {
  const IpsFileCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.patch.data());
  const auto length = static_cast<int32_t>(c.patch.size());
  EXPECT_EQ(IsIpsPatchFile(bytes, length), c.isPatchFile);
  const Applied applied =
      ApplyTo(kAbc, c.patch, [](TargetImage& image, const uint8_t* p, int32_t n) {
        // This decoder reports failure only by throwing, so the lambda returns a fixed true and
        // the test does not look at matches.
        ApplyIpsFile(image, p, n);
        return true;
      });
  EXPECT_STREQ(applied.error, c.error);
  EXPECT_EQ(applied.image, c.error ? kAbc : c.after);
}

// The lengths are given because the patches contain zero bytes, at which a plain literal would
// end. In "Plain" the record has offset 1, size 1 and the byte X, so b becomes X; three more bytes
// after EOF give the final size, and 3 leaves "aXc". In "TruncatedAfterGrowth" offset 10 lies past
// the 8 bytes, so two zeros fill the gap and X makes 11, exactly the size 0x0b asks for. A size of
// 9 for an image of 8 is refused, and two bytes after EOF are no size at all.
INSTANTIATE_TEST_SUITE_P(
    Patches, IpsFileTest,
    ::testing::Values(
        IpsFileCase{"Plain", std::string("PATCH\0\0\x01\0\x01XEOF", 14), true, "aXcdefgh", nullptr},
        IpsFileCase{"Truncated", std::string("PATCH\0\0\x01\0\x01XEOF\0\0\x03", 17), true, "aXc",
                    nullptr},
        // The size counts after the records' growth.
        IpsFileCase{"TruncatedAfterGrowth", std::string("PATCH\0\0\x0a\0\x01XEOF\0\0\x0b", 17),
                    true, kAbc + std::string(2, '\0') + "X", nullptr},
        IpsFileCase{"TruncationPastEnd", std::string("PATCHEOF\0\0\x09", 11), true, "",
                    msg::kIpsTruncationBeyondEnd.ja},
        IpsFileCase{"TitleLineOfScript", "PATCH notes\r\n\\comment hi\r\n", false, "",
                    msg::kIpsRecordMalformed.ja},
        IpsFileCase{"TwoBytesAfterFooter", std::string("PATCHEOF\0\x01", 10), false, "",
                    msg::kIpsRecordMalformed.ja}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kresp
