/*
 * Runs whole scripts through RunKresp and checks the KrespOutcome it returns rather than only the
 * printed text. Each case puts a script, a small target and a few helper files in a
 * MemoryFileSystem, feeds the console its answers, and compares the message id, script line, file,
 * reason and patch record of the failure. Further tests cover the values a hash question compares
 * and the mapping from errno to a reason.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "kresp_main.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"

namespace kresp {

namespace {

struct OutcomeCase {
  const char* title;
  std::string script;
  std::string input;
  MessageId message;  // kErrorText stands for no failure
  int64_t line;
  const char* file;
  FileFailureKind reason;
  int32_t ipsRecord;
  // Where the record starts in the patch file, counted in bytes from its beginning.
  int32_t ipsRecordOffset;
  bool slipLikely;
};

// The core's result gives the same facts its console shows, for front ends
// that word them on their own.
class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, CarriesTheIdAndTheFacts) {
  const OutcomeCase& c = GetParam();
  MemoryFileSystem files;
  files.files["t.bin"] = {0, 1, 2, 3};
  files.files["s.kresp"].assign(c.script.begin(), c.script.end());
  // One record with offset 000000 and size 0001 whose data byte is missing. It is record 1 and
  // starts at offset 5, right after the five bytes of PATCH.
  files.files["bad.ips"] = {'P', 'A', 'T', 'C', 'H', 0, 0, 0, 0, 1};
  files.directories.insert("folder");
  MemoryConsole console(c.input);
  const char* argv[] = {"kresp", "t.bin", "s.kresp", "o.bin"};
  const KrespOutcome outcome = RunKresp(console, files, 4, argv);
  if (c.message == MessageId::kErrorText) {
    EXPECT_EQ(outcome.status, kExitWritten);
    EXPECT_FALSE(outcome.failure);
    EXPECT_TRUE(console.details.empty());
    return;
  }
  EXPECT_EQ(outcome.status, kExitFailed);
  // An assertion that ends the test, because the next line reads through the value.
  ASSERT_TRUE(outcome.failure);
  const PatchError& failure = *outcome.failure;
  EXPECT_EQ(failure.text.id, c.message) << failure.text.name;
  EXPECT_EQ(failure.scriptLine, c.line);
  // A missing include is also placed in s.kresp, at the line that asked for it, while the name of
  // the missing script goes into file.
  if (c.line > 0) {
    EXPECT_EQ(failure.script, "s.kresp");
  }
  EXPECT_EQ(failure.file, c.file);
  EXPECT_EQ(failure.failure.kind, c.reason);
  EXPECT_EQ(failure.ipsRecord, c.ipsRecord);
  EXPECT_EQ(failure.ipsRecordOffset, c.ipsRecordOffset);
  EXPECT_EQ(outcome.slipLikely, c.slipLikely);
  // The details stand apart from the text callers read, which ends as before.
  EXPECT_FALSE(console.details.empty());
  EXPECT_TRUE(console.output.ends_with(std::string(failure.text.ja) + "\n" + msg::kPressEnter.ja));
}

constexpr auto kNone = FileFailureKind::kUnknown;
// slipLikely is expected for a bad argument and for names that do not exist, which a typing
// mistake can cause. It is not expected for a folder given as a file, a damaged patch or a user's
// own no.
INSTANTIATE_TEST_SUITE_P(
    Refusals, OutcomeTest,
    ::testing::Values(OutcomeCase{"written", "\\exor 0 1\n", "", MessageId::kErrorText, 0, "",
                                  kNone, 0, 0, false},
                      OutcomeCase{"bad argument on line 2", "\\comment a\n\\exor 0 x\n", "",
                                  MessageId::kBadArguments, 2, "", kNone, 0, 0, true},
                      OutcomeCase{"missing data file", "\n\n\\write_o nofile.bin 0 -1\n", "",
                                  MessageId::kLoadCannotOpen, 3, "nofile.bin",
                                  FileFailureKind::kNoSuchFile, 0, 0, true},
                      OutcomeCase{"folder as data file", "\\ips_o folder\n", "",
                                  MessageId::kLoadCannotOpen, 1, "folder",
                                  FileFailureKind::kIsFolder, 0, 0, false},
                      OutcomeCase{"IPS file's record", "\\ips_o bad.ips\n", "",
                                  MessageId::kIpsRecordMalformed, 1, "bad.ips", kNone, 1, 5, false},
                      OutcomeCase{"user says no", "\\hash_pre 000001\n", "n\n",
                                  MessageId::kStoppedByUser, 1, "", kNone, 0, 0, false},
                      OutcomeCase{"missing include", "\\include gone.kresp\n", "",
                                  MessageId::kScriptCannotOpen, 1, "gone.kresp",
                                  FileFailureKind::kNoSuchFile, 0, 0, true}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) {
      // googletest allows only letters, digits and underscores in these names, so "IPS file's
      // record" becomes IPS_file_s_record.
      std::string name;
      for (const char* p = info.param.title; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

TEST(OutcomeTest, GivesTheComparedValuesAndWhetherTheQuestionWentUnanswered) {
  MemoryFileSystem files;
  files.files["t.bin"] = {0, 1, 2, 3};
  const std::string script = "\\hash_pre 000001\n";
  files.files["s.kresp"].assign(script.begin(), script.end());
  const char* argv[] = {"kresp", "t.bin", "s.kresp", "o.bin"};
  // The four-byte target is shorter than the part the hash skips, so its value is 0 against the
  // expected 1 and the question is asked. Empty input leaves it unanswered, while n is an answer.
  for (const char* input : {"", "n\n"}) {
    MemoryConsole console(input);
    const KrespOutcome outcome = RunKresp(console, files, 4, argv);
    EXPECT_TRUE(outcome.compared);
    EXPECT_EQ(outcome.expectedValue, 1u);
    EXPECT_EQ(outcome.actualValue, 0u);
    EXPECT_EQ(outcome.questionUnanswered, *input == '\0') << input;
  }
}

TEST(OutcomeTest, ErrorNumbersNameTheReasonsUsersActOn) {
  EXPECT_EQ(FailureOfErrno(0).kind, FileFailureKind::kUnknown);
  EXPECT_EQ(FailureOfErrno(ENOENT).kind, FileFailureKind::kNoSuchFile);
  EXPECT_EQ(FailureOfErrno(ENOTDIR).kind, FileFailureKind::kNoSuchFile);
  EXPECT_EQ(FailureOfErrno(EACCES).kind, FileFailureKind::kPermissionDenied);
  EXPECT_EQ(FailureOfErrno(EROFS).kind, FileFailureKind::kPermissionDenied);
  EXPECT_EQ(FailureOfErrno(EISDIR).kind, FileFailureKind::kIsFolder);
  // A number without a reason of its own keeps its code, so the caller can still tell which error
  // it was.
  const FileFailure other = FailureOfErrno(ENOSPC);
  EXPECT_EQ(other.kind, FileFailureKind::kOther);
  EXPECT_EQ(other.code, ENOSPC);
}

}  // namespace

}  // namespace kresp
