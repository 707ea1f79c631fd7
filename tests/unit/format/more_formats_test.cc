/*
 * Applies EBP, PPF, APS and bsdiff patches through RunKresp on files held in memory, and checks
 * the exit status, the failure's id, the question asked and the output's bytes. Fixed
 * pseudo-random sources are edited into targets, encoders turn the pairs into patches, and table
 * rows cut, flip or misapply those patches. Many of these values are namespace constants built
 * from one another, so their order of definition matters. The bsdiff patches come from the
 * installed program, and those tests are skipped without it. A last test reads the descriptions
 * that kresp-make --hash prints.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kresp_main.h"
#include "kresp_make_main.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "more_patch_encoders.h"
#include "test_support.h"

namespace kresp {

namespace {

using namespace test;

// Seeded bytes, the same on every run.
std::string Seeded(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    // The output byte comes from bits 16 to 23 because the low bits of such a generator repeat
    // soon: its lowest byte alone would cycle every 256 steps. Unsigned arithmetic wraps by
    // definition.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// An image past PPF's check block at 0x9320, and a copy with edits: a run,
// a repeated byte, one changed byte in the block, the last byte.
const std::string kSource = Seeded(0x9320 + 4096, 1);

// The length stays the same, and the edits give four separate runs, at 0x10, 0x4000, 0x9400 and
// 0xA31F. PatchInfoTest expects four records, so a new seed under which a replaced byte equals its
// old value could split a run and change that count.
std::string Edited(std::string bytes) {
  bytes.replace(0x10, 7, "changed");
  bytes.replace(0x4000, 40, std::string(40, 'z'));
  bytes[0x9400] = static_cast<char>(bytes[0x9400] ^ 1);
  bytes.back() = static_cast<char>(bytes.back() ^ 0x80);
  return bytes;
}

const std::string kTarget = Edited(kSource);
// Not the source: one byte differs in PPF's check block and in the first
// 64 KiB block, none in the N64 header.
std::string Other() {
  std::string other = kSource;
  // 0x9330 lies in the 1024 bytes from 0x9320 but is none of the places Edited changes, so the
  // difference survives into EditedOther.
  other[0x9330] = static_cast<char>(other[0x9330] ^ 0xFF);
  return other;
}

// A GBA-sized pair: three 64 KiB blocks, the result one block longer with a
// change in the middle block.
const std::string kGbaSource = Seeded(3 * kApsGbaBlock, 2);
// Grows 196608 bytes to 262144. The second block and the added fourth one differ from the source,
// which gives the two records PatchInfoTest expects.
std::string GbaTarget() {
  std::string target = kGbaSource + Seeded(kApsGbaBlock, 3);
  target[kApsGbaBlock + 5] = 'x';
  return target;
}

std::string Cut(const std::string& patch, size_t keep) { return patch.substr(0, keep); }
// XOR with 0x55 changes any byte value, so the damage cannot vanish by chance.
std::string Flip(std::string patch, size_t at) {
  patch[at] = static_cast<char>(patch[at] ^ 0x55);
  return patch;
}

struct FormatCase {
  const char* name;
  std::string image;
  std::string patch;
  std::string answer;  // to the \hash_pre question, when asked
  int status;
  std::string output;  // the output's bytes when status is not 1
  MessageId failure;   // when status is 1
  bool asks;           // whether the question is asked
};

class MoreFormatsTest : public ::testing::TestWithParam<FormatCase> {};

// kresp TARGET PATCH OUTPUT: the patch recognised by its content, applied
// or refused with the same outcomes as a script run.
TEST_P(MoreFormatsTest, AppliesOnTheCommandLine) {
  const FormatCase& c = GetParam();
  MemoryFileSystem files;
  files.files["t.bin"].assign(c.image.begin(), c.image.end());
  files.files["p.pat"].assign(c.patch.begin(), c.patch.end());
  MemoryConsole console(c.answer);
  const char* argv[] = {"kresp", "t.bin", "p.pat", "o.bin"};
  const KrespOutcome outcome = RunKresp(console, files, 4, argv);
  EXPECT_EQ(outcome.status, c.status) << console.output << console.details;
  EXPECT_EQ(console.output.find(msg::kHashPreMismatch.ja) != std::string::npos, c.asks);
  if (c.status == kExitFailed) {
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->text.id, c.failure) << outcome.failure->text.name;
    // A refusal must not leave an output file behind, not even a partial one.
    EXPECT_FALSE(files.files.contains("o.bin"));
    return;
  }
  ASSERT_TRUE(files.files.contains("o.bin"));
  const std::vector<uint8_t>& output = files.files["o.bin"];
  // Compared inside EXPECT_TRUE so that a mismatch prints a short note and not the bytes of both
  // files.
  EXPECT_TRUE(std::string(output.begin(), output.end()) == c.output) << "output differs";
}

const std::string kEbp = IpsOf(ChangesBetween(kSource, kTarget)) + "{\"title\": \"t\"}\n";
const std::vector<Change> kChanges = ChangesBetween(kSource, kTarget);
const std::string kPpf3 = Ppf(kSource, kChanges, {3, true, true, "diz"});
const std::string kPpf2 = Ppf(kSource, kChanges, {2, false, false, "two"});
const std::string kGba = ApsGba(kGbaSource, GbaTarget());
const std::string kN64 = ApsN64(kSource, kTarget, true);

// PPF records overwrite bytes and leave the rest alone, so the result keeps the other file's own
// byte at 0x9330.
std::string EditedOther() { return Edited(Other()); }

std::string GbaOtherSource() {
  std::string other = kGbaSource;
  // The changed byte must lie in a block that has a record. ApsGba writes none for the first
  // block, where the pair agrees, so a difference there would have no CRC to fail.
  other[kApsGbaBlock + 9] = '!';
  return other;
}

std::string GbaFromOther() {
  std::string target = GbaTarget();
  // GBA blocks are applied by XOR, so a wrong source byte passes through the mask. The pair agrees
  // at this place, the mask is zero there, and the byte comes out as '!'.
  target[kApsGbaBlock + 9] =
      static_cast<char>('!' ^ kGbaSource[kApsGbaBlock + 9] ^ target[kApsGbaBlock + 9]);
  return target;
}

std::string OtherCartridge() {
  std::string other = kSource;
  // 0x3C is the first header byte that ApsN64 copies into the patch, so this file no longer
  // matches it.
  other[0x3C] = 'Q';
  return other;
}

// Fills the failure column of rows that succeed; the test reads it only when status is
// kExitFailed.
constexpr auto kNoFailure = MessageId::kErrorText;
// Cut and flip positions follow the encoders' layouts. A PPF 3 header has 60 bytes, then comes the
// 1024-byte block; 9 more for offset and length and 7 for "changed" end ppf3_undo_cut just before
// the first undo bytes. 12 + 8 + 100 is a byte of the first GBA mask, behind the file and record
// headers, so the source's CRC still matches and the result's does not. After a yes, PPF rows
// expect status 0, as the patch holds no checksum of the result; GBA records hold one, and the
// status is 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, MoreFormatsTest,
    ::testing::Values(
        FormatCase{"ebp", kSource, kEbp, "", 0, kTarget, kNoFailure, false},
        FormatCase{"ppf1", kSource, Ppf(kSource, kChanges, {1, false, false, ""}), "", 0, kTarget,
                   kNoFailure, false},
        FormatCase{
            "ppf1_repeat", kSource,
            Ppf(kSource, {}, {1, false, false, ""}) + LittleEndian(8) + std::string{0, 'r', 3}, "",
            0, kSource.substr(0, 8) + "rrr" + kSource.substr(11), kNoFailure, false},
        FormatCase{"ppf2", kSource, kPpf2, "", 0, kTarget, kNoFailure, false},
        FormatCase{"ppf3", kSource, kPpf3, "", 0, kTarget, kNoFailure, false},
        FormatCase{"ppf3_plain", kSource, Ppf(kSource, kChanges, {3, false, false, ""}), "", 0,
                   kTarget, kNoFailure, false},
        FormatCase{"ppf3_other_no", Other(), kPpf3, "n\n", 1, "", MessageId::kStoppedByUser, true},
        FormatCase{"ppf3_other_yes", Other(), kPpf3, "y\n", 0, EditedOther(), kNoFailure, true},
        FormatCase{"ppf2_other_size", kSource + "x", kPpf2, "n\n", 1, "", MessageId::kStoppedByUser,
                   true},
        FormatCase{"ppf3_truncated", kSource, Cut(kPpf3, kPpf3.size() - 30), "", 1, "",
                   MessageId::kPatchMalformed, false},
        FormatCase{"ppf3_undo_cut", kSource, Cut(kPpf3, 60 + 1024 + 9 + 7), "", 1, "",
                   MessageId::kPatchMalformed, false},
        FormatCase{"ppf3_past_end", kSource.substr(0, 0x9400), kPpf3, "", 1, "",
                   MessageId::kPatchOutOfBounds, false},
        // An end mark with no room for the begin mark before it.
        FormatCase{"ppf3_diz_end_alone", kSource,
                   Ppf(kSource, {}, {3, false, false, ""}) + "@END_FILE_ID.DIZ" + LittleEndian16(1),
                   "", 1, "", MessageId::kPatchMalformed, false},
        FormatCase{"ppf_bad_encoding", kSource, Flip(kPpf3, 5), "", 1, "",
                   MessageId::kPatchMalformed, false},
        FormatCase{"aps_gba", kGbaSource, kGba, "", 0, GbaTarget(), kNoFailure, false},
        FormatCase{"aps_gba_other_no", GbaOtherSource(), kGba, "n\n", 1, "",
                   MessageId::kStoppedByUser, true},
        FormatCase{"aps_gba_other_yes", GbaOtherSource(), kGba, "y\n", 3, GbaFromOther(),
                   kNoFailure, true},
        FormatCase{"aps_gba_already", GbaTarget(), kGba, "", 1, "", MessageId::kPatchAlreadyApplied,
                   false},
        FormatCase{"aps_gba_damaged", kGbaSource, Flip(kGba, 12 + 8 + 100), "", 1, "",
                   MessageId::kPatchDamaged, false},
        FormatCase{"aps_gba_truncated", kGbaSource, Cut(kGba, kGba.size() - 1), "", 1, "",
                   MessageId::kPatchMalformed, false},
        FormatCase{"aps_n64", kSource, kN64, "", 0, kTarget, kNoFailure, false},
        FormatCase{"aps_n64_grows", kSource, ApsN64(kSource, kTarget + "tail", false), "", 0,
                   kTarget + "tail", kNoFailure, false},
        FormatCase{"aps_n64_shrinks", kSource, ApsN64(kSource, kSource.substr(0, 100), false), "",
                   0, kSource.substr(0, 100), kNoFailure, false},
        FormatCase{"aps_n64_other_no", OtherCartridge(), kN64, "n\n", 1, "",
                   MessageId::kStoppedByUser, true},
        FormatCase{"aps_n64_truncated", kSource, Cut(kN64, kN64.size() - 2), "", 1, "",
                   MessageId::kPatchMalformed, false}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// bsdiff's patches come from Debian's bsdiff, run at test time.
class BdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v bsdiff >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "bsdiff is not installed (Debian's bsdiff package)";
    }
  }

  static std::string Bsdiff(const std::string& from, const std::string& to) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kresp-bdf-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    WriteFileBytes(folder / "a", from);
    WriteFileBytes(folder / "b", to);
    const std::string command = "bsdiff '" + (folder / "a").string() + "' '" +
                                (folder / "b").string() + "' '" + (folder / "p").string() + "'";
    // EXPECT and not ASSERT, whose plain return does not compile in a function that returns a
    // string.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(folder / "p", std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration. The patch must be read before the folder is removed.
    std::string patch((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return patch;
  }

  static KrespOutcome Run(const std::string& image, const std::string& patch,
                          MemoryFileSystem& files) {
    files.files["t.bin"].assign(image.begin(), image.end());
    files.files["p.bdf"].assign(patch.begin(), patch.end());
    MemoryConsole console;
    const char* argv[] = {"kresp", "t.bin", "p.bdf", "o.bin"};
    return RunKresp(console, files, 4, argv);
  }
};

TEST_F(BdfTest, AppliesWhatBsdiffMade) {
  // grown inserts 5000 new bytes and then repeats the 0x1000 bytes before them, 50856 in all;
  // moved swaps two parts of the source, so matching bytes lie at other offsets.
  const std::string grown = kTarget.substr(0, 0x2000) + Seeded(5000, 9) + kTarget.substr(0x1000);
  const std::string moved = kSource.substr(0x5000) + kSource.substr(0, 0x5000);
  for (const std::string& target :
       {kTarget, grown, moved, kSource.substr(0, 777), std::string("x")}) {
    MemoryFileSystem files;
    const KrespOutcome outcome = Run(kSource, Bsdiff(kSource, target), files);
    ASSERT_EQ(outcome.status, kExitWritten);
    const std::vector<uint8_t>& output = files.files["o.bin"];
    EXPECT_TRUE(std::string(output.begin(), output.end()) == target) << target.size();
  }
}

TEST_F(BdfTest, RefusesDamagedPatches) {
  const std::string patch = Bsdiff(kSource, kTarget);
  struct Row {
    std::string patch;
    MessageId failure;
  };
  std::string hugeSize = patch;
  // The result size is eight bytes at 24, low byte first, so this adds 2^32 to 41760.
  hugeSize[24 + 4] = 1;  // a result of 16 GiB and more
  // The header has 32 bytes, so the cut at 40 leaves eight bytes of the control stream, and the
  // flip at 32 + 20 lands inside that stream. The extra stream comes last, which is where the
  // other flip lands.
  const Row rows[] = {
      {Cut(patch, patch.size() - 10), MessageId::kPatchMalformed},
      {Cut(patch, 40), MessageId::kPatchMalformed},
      // A damaged control stream gives numbers that do not fit before its CRC
      // is reached; a damaged extra stream fails its CRC.
      {Flip(patch, 32 + 20), MessageId::kPatchMalformed},
      {Flip(patch, patch.size() - 20), MessageId::kPatchCompressionBad},
      {hugeSize, MessageId::kPatchTooLarge},
  };
  for (const Row& row : rows) {
    MemoryFileSystem files;
    const KrespOutcome outcome = Run(kSource, row.patch, files);
    EXPECT_EQ(outcome.status, kExitFailed) << &row - rows;
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->text.id, row.failure) << outcome.failure->text.name << &row - rows;
    EXPECT_FALSE(files.files.contains("o.bin"));
  }
}

// kresp-make --hash names a patch's format and what it carries after the
// file's own values.
TEST(PatchInfoTest, HashDescribesPatches) {
  struct Row {
    std::string patch;
    std::vector<std::string> lines;
    int status;
  };
  // The IPS row adds three bytes after EOF, the size 0x001000 or 4096; the literal holds zeros and
  // so needs its length. The last row's patch cannot be applied, yet the SHA-1 line is expected
  // for it too.
  const Row rows[] = {
      {kEbp, {"Patch format: EBP", "Records: 4", "Metadata: {\"title\": \"t\"}"}, 0},
      {IpsOf(kChanges) + std::string("\0\x10\0", 3),
       {"Patch format: IPS", "Truncated to: 4096 bytes"},
       0},
      {kPpf3,
       {"Patch format: PPF 3.0", "Description: test patch",
        "Carries the source's 1024 bytes at 0x9320 for checking", "Carries undo data", "Records: 4",
        "FILE_ID.DIZ: diz"},
       0},
      {kPpf2, {"Patch format: PPF 2.0", "Source size: 41760 bytes", "FILE_ID.DIZ: two"}, 0},
      {kGba,
       {"Patch format: APS (GBA)", "Source size: 196608 bytes", "Target size: 262144 bytes",
        "Records: 2"},
       0},
      {kN64, {"Patch format: APS (N64)", "Target size: 41760 bytes"}, 0},
      {Cut(kPpf3, kPpf3.size() - 30), {"This patch cannot be applied:"}, 1},
  };
  for (const Row& row : rows) {
    MemoryFileSystem files;
    files.files["p"].assign(row.patch.begin(), row.patch.end());
    MemoryConsole console;
    console.language = Language::kEnglish;
    const char* argv[] = {"kresp-make", "--hash", "p"};
    const KrespOutcome outcome = RunKrespMake(console, files, 3, argv);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_NE(console.output.find("SHA-1: "), std::string::npos);
    for (const std::string& line : row.lines) {
      // The newline pins the end of the line, so "Records: 4" does not match "Records: 40".
      EXPECT_NE(console.output.find(line + "\n"), std::string::npos) << line << "\n"
                                                                     << console.output;
    }
  }
}

}  // namespace

}  // namespace kresp
