#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis.h"
#include "format/patch_encoders.h"
#include "kresp_main.h"
#include "make_script.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"

namespace kresp {

namespace {

using Bytes = std::string;

// A small iNES image from a seed: the header, then 32 KiB of program.
Bytes SeededImage(uint32_t seed) {
  Bytes image("NES\x1A\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
  for (int i = 0; i < 0x8000; ++i) {
    seed = seed * 1103515245u + 12345u;
    image += static_cast<char>(seed >> 16);
  }
  return image;
}

Bytes Changed(Bytes image, size_t at, const char* bytes) {
  image.replace(at, std::strlen(bytes), bytes);
  return image;
}

const Bytes kOriginal = SeededImage(29);
const Bytes kModified = Changed(kOriginal, 0x1000, "FIXED");
const Bytes kFirstRelease = Changed(kOriginal, 0x1000, "FIX1");
const Bytes kRevision = Changed(kOriginal, 0x6000, "REV1");

std::span<const uint8_t> Span(const Bytes& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::string IdentityLine(const char* keyword, const Bytes& image, const char* name) {
  return std::string(keyword) + " " + IdentityArgs(IdentityOf(Span(image).data(), image.size())) +
         " " + name + "\r\n";
}

// The script kresp-make writes, with the lines an author adds: an earlier
// release's result and a revision the script also takes.
Bytes ScriptWithLines() {
  SilentConsole console;
  MakeOptions options;
  options.originalName = "Velmo (Japan).nes";
  options.modifiedName = "velmo-fix.nes";
  const kresp::MadeScript made = MakeScript(console, Span(kOriginal), Span(kModified), options);
  return Bytes(ScriptTextOf(made)) +
         IdentityLine("\\id_release", kFirstRelease, "velmo-fix-1.0.nes");
}

// The same script without any identity line, as older makers wrote it.
Bytes WithoutIdentity(const Bytes& script) {
  Bytes kept;
  for (size_t at = 0; at < script.size();) {
    const size_t end = script.find('\n', at) + 1;
    const Bytes line = script.substr(at, end - at);
    if (!line.starts_with("\\id_")) kept += line;
    at = end;
  }
  return kept;
}

// Whether details begin with the verdict's cause, as far as the text goes
// before its number.
bool BeginsWithCause(const std::string& details, Verdict verdict, Language language) {
  const std::string_view text = VerdictMessage(verdict).In(language);
  return details.starts_with(text.substr(0, text.find("%s")));
}

struct WrongInput {
  const char* name;
  std::function<Bytes()> image;
  Verdict verdict;       // with the identity lines
  Verdict withoutLines;  // with the check values alone
  uint64_t difference;   // the bytes more or fewer, where the verdict says
};

const WrongInput kWrongInputs[] = {
    {"AlreadyPatched", [] { return kModified; }, Verdict::kAlreadyPatched, Verdict::kAlreadyPatched,
     0},
    {"EarlierRelease", [] { return kFirstRelease; }, Verdict::kEarlierRelease, Verdict::kUnknown,
     0},
    {"HeaderRemoved", [] { return kOriginal.substr(16); }, Verdict::kHeaderMissing,
     Verdict::kHeaderMissing, 0},
    {"CopierHeaderAdded", [] { return Bytes(512, '\0') + kOriginal; }, Verdict::kCopierHeaderExtra,
     Verdict::kCopierHeaderExtra, 0},
    {"Overdump1MiB", [] { return kOriginal + Bytes(1 << 20, '\xFF'); }, Verdict::kOverdump,
     Verdict::kUnknown, 1 << 20},
    {"Trimmed4KiB", [] { return kOriginal.substr(0, kOriginal.size() - 4096); }, Verdict::kCutShort,
     Verdict::kUnknown, 4096},
    {"AnotherRevision", [] { return kRevision; }, Verdict::kAnotherImage, Verdict::kUnknown, 0},
    {"TruncatedDownload", [] { return kOriginal.substr(0, 12345); }, Verdict::kCutShort,
     Verdict::kUnknown, kOriginal.size() - 12345},
};

class WrongInputTest : public ::testing::TestWithParam<WrongInput> {};

TEST_P(WrongInputTest, DiagnosisNamesTheCause) {
  const WrongInput& c = GetParam();
  const Bytes image = c.image();
  const Bytes script = ScriptWithLines();
  for (const bool lines : {true, false}) {
    const Bytes text = lines ? script : WithoutIdentity(script);
    HeldFile file(Span(text));
    const Expectation expectation = ReadExpectation(file);
    const Diagnosis diagnosis = DiagnoseImage(Span(image).data(), image.size(), expectation);
    EXPECT_EQ(diagnosis.verdict, lines ? c.verdict : c.withoutLines) << "identity lines " << lines;
    if (lines && c.difference != 0) {
      EXPECT_EQ(diagnosis.sizeDifference, c.difference);
    }
  }
}

// Each wrong input through the whole run, in both languages: the cause on
// standard error before the question, the question on standard output as
// it always read, and nothing written on a no.
TEST_P(WrongInputTest, TheRunExplainsBeforeItAsksAndWritesNothingOnANo) {
  const WrongInput& c = GetParam();
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    MemoryConsole console("n\n");
    console.language = language;
    MemoryFileSystem files;
    const Bytes image = c.image();
    files.files["in.nes"].assign(image.begin(), image.end());
    const Bytes script = ScriptWithLines();
    files.files["fix.kresp"].assign(script.begin(), script.end());
    const char* argv[] = {"kresp", "in.nes", "fix.kresp", "out.nes"};
    EXPECT_EQ(KrespMain(console, files, 4, argv), kExitFailed);
    EXPECT_FALSE(files.files.contains("out.nes"));
    EXPECT_NE(console.output.find(msg::kHashPreMismatch.In(language)), std::string::npos);
    EXPECT_TRUE(BeginsWithCause(console.details, c.verdict, language)) << console.details;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, WrongInputTest, ::testing::ValuesIn(kWrongInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The check value leaves the header out: a new header alone passes \hash_pre
// without a question, and the diagnosis calls it header only.
TEST(DiagnosisTest, ANes2HeaderIsHeaderOnly) {
  Bytes image = kOriginal;
  image[7] = 0x08;
  const Bytes script = ScriptWithLines();
  HeldFile file(Span(script));
  const Diagnosis diagnosis =
      DiagnoseImage(Span(image).data(), image.size(), ReadExpectation(file));
  EXPECT_EQ(diagnosis.verdict, Verdict::kHeaderReplaced);
}

TEST(DiagnosisTest, AnAcceptedRevisionMatches) {
  const Bytes script =
      ScriptWithLines() + IdentityLine("\\id_accept", kRevision, "Velmo (Rev 1).nes");
  HeldFile file(Span(script));
  const Expectation expectation = ReadExpectation(file);
  const Diagnosis diagnosis = DiagnoseImage(Span(kRevision).data(), kRevision.size(), expectation);
  EXPECT_EQ(diagnosis.verdict, Verdict::kMatches);
  ASSERT_TRUE(diagnosis.expected);
  // The name keeps the capitals and blanks that normalization would change.
  EXPECT_EQ(diagnosis.expected->name, "Velmo (Rev 1).nes");
}

// Another image gets the values to look up, the expected beside the found.
TEST(DiagnosisTest, AnotherImageShowsBothIdentities) {
  MemoryConsole console;
  console.language = Language::kEnglish;
  const Bytes script = ScriptWithLines();
  HeldFile file(Span(script));
  ExplainMismatch(console,
                  DiagnoseImage(Span(kRevision).data(), kRevision.size(), ReadExpectation(file)));
  const FileIdentity expected = IdentityOf(Span(kOriginal).data(), kOriginal.size());
  const FileIdentity found = IdentityOf(Span(kRevision).data(), kRevision.size());
  const Bytes sha1 = HexBytes(expected.sha1->data(), 20);
  const Bytes foundSha1 = HexBytes(found.sha1->data(), 20);
  EXPECT_EQ(console.details, Bytes(msg::kDiagAnotherImage.en) +
                                 "Expected file: Velmo (Japan).nes\n  Size: 32784 bytes\n"
                                 "  CRC32: " +
                                 Crc32Hex(expected.crc32) + "\n  SHA-1: " + sha1 +
                                 "\nThe target file:\n  Size: 32784 bytes\n  CRC32: " +
                                 Crc32Hex(found.crc32) + "\n  SHA-1: " + foundSha1 + "\n");
  EXPECT_EQ(console.output, "");
}

// A BPS patch gives its source's size and CRC-32: enough for the causes
// that these confirm.
TEST(DiagnosisTest, APatchFileGivesWhatItsValuesAllow) {
  const Bytes bare = kOriginal.substr(16);
  const Bytes patch = test::EncodeBps(bare, kModified.substr(16));
  struct Case {
    Bytes image;
    Verdict verdict;
  };
  for (const Case& c :
       {Case{kOriginal, Verdict::kHeaderExtra},
        Case{Bytes(512, 'C') + bare, Verdict::kCopierHeaderExtra},
        Case{bare + "overdump", Verdict::kOverdump}, Case{bare.substr(100), Verdict::kCutShort},
        Case{kRevision.substr(16), Verdict::kAnotherImage}}) {
    MemoryConsole console("n\n");
    MemoryFileSystem files;
    files.files["in.nes"].assign(c.image.begin(), c.image.end());
    files.files["fix.bps"].assign(patch.begin(), patch.end());
    const char* argv[] = {"kresp", "in.nes", "fix.bps", "out.nes"};
    EXPECT_EQ(KrespMain(console, files, 4, argv), kExitFailed);
    EXPECT_FALSE(files.files.contains("out.nes"));
    EXPECT_TRUE(BeginsWithCause(console.details, c.verdict, Language::kJapanese))
        << VerdictName(c.verdict) << "\n"
        << console.details;
  }
}

TEST(DiagnosisTest, IdentityArgumentsReadOnlyInTheirForm) {
  FileIdentity identity;
  std::string name;
  const std::string sha1(40, 'a');
  EXPECT_TRUE(ParseIdentityArgs("16 0000ABCD " + sha1 + "  A  b.nes ", true, identity, name));
  EXPECT_EQ(identity.size, 16u);
  EXPECT_EQ(identity.crc32, 0xABCDu);
  EXPECT_EQ(name, "A  b.nes");
  for (const std::string& bad :
       {"16 ABCD " + sha1 + " a.nes", "16 0000ABCD " + sha1.substr(1) + " a.nes",
        "x16 0000ABCD " + sha1 + " a.nes", "16 0000ABCG " + sha1 + " a.nes",
        "16 0000ABCD " + sha1}) {
    EXPECT_FALSE(ParseIdentityArgs(bad, true, identity, name)) << bad;
  }
  EXPECT_TRUE(ParseIdentityArgs("16 0000ABCD " + sha1, false, identity, name));
  EXPECT_FALSE(ParseIdentityArgs("16 0000ABCD " + sha1 + " a.nes", false, identity, name));
}

}  // namespace

}  // namespace kresp
