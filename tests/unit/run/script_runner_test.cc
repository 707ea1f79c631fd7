/*
 * Runs complete scripts through DoKRESP with files held in memory, from loading the target to
 * writing the output. The target is loaded first, then the script's lines are normalized and
 * either run as an include or handed to the dispatcher, and the output is written only once all of
 * them have succeeded. Included scripts work on the same Run, so the image and an open block pass
 * from one script to the next. Tests check the output file's bytes, the console text and the
 * returned error.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "line_reader.h"
#include "memory_console.h"
#include "messages.h"
#include "script_runner.h"
#include "test_support.h"

namespace kresp {

namespace {

// Runs main.kresp against target.bin, writing out.bin, as the top level does.
class ScriptRunnerTest : public MemoryFilesTest {
 protected:
  const char* RunMain(const std::string& script) {
    PutFile("main.kresp", script);
    return ErrorOf([&] { DoKRESP(run, "target.bin", "main.kresp", "out.bin"); });
  }

  // googletest calls this before each test body; a test that needs another target overwrites the
  // file.
  void SetUp() override { PutFile("target.bin", kTarget); }

  // Target bytes after inverting the bytes at the given offsets.
  std::string Inverted(std::initializer_list<size_t> offsets) {
    std::string bytes = kTarget;
    // The cast is needed because ~ works on an int and gives an int.
    for (size_t at : offsets) bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
  }

  const std::string kTarget = Counting(16);
  MemoryConsole console;
  kresp::Run run{console, files};
};

TEST_F(ScriptRunnerTest, EmptyScriptWritesTheTargetUnchanged) {
  EXPECT_EQ(RunMain(""), nullptr);
  EXPECT_EQ(FileBytes("out.bin"), kTarget);
  EXPECT_EQ(console.output, Fill(msg::kFinished.ja, "out.bin"));
}

TEST_F(ScriptRunnerTest, RunsNormalizedLinesInOrder) {
  EXPECT_EQ(RunMain("\\EXOR\t0   1\r\n  \\exor 1 1\r\n\\Comment  A  B\r\n\\exor 2 1"), nullptr);
  // The first line runs once its tab, blanks and capitals are normalized. The second starts with
  // blanks and is no command, so byte 1 stays. The last one runs although no line end follows it.
  EXPECT_EQ(FileBytes("out.bin"), Inverted({0, 2}));
  EXPECT_EQ(console.output, Fill(msg::kComment.ja, "a b") + Fill(msg::kFinished.ja, "out.bin"));
}

// A line over 2105 bytes reaches the dispatcher in pieces, each a line.
TEST_F(ScriptRunnerTest, LongLineIsDispatchedInPieces) {
  // The x's fill the first piece exactly, so the second piece begins with \exor and runs. On the
  // next line, with one x fewer, the backslash still belongs to the first piece, and the second
  // begins with a bare "exor", which is no command.
  std::string script = std::string(kLinePieceBytes, 'x') + "\\exor 0 1\n";
  script += std::string(kLinePieceBytes - 1, 'x') + "\\exor 1 1\n";
  EXPECT_EQ(RunMain(script), nullptr);
  EXPECT_EQ(FileBytes("out.bin"), Inverted({0}));
}

TEST_F(ScriptRunnerTest, IncludeRunsInPlaceWithPathsFromWorkingDirectory) {
  PutFile("sub.kresp", "\\comment b\n\\include dir/inner.kresp\n\\comment d\n");
  // Relative to the working directory, not to the including script's folder.
  PutFile("dir/inner.kresp", "\\comment c\n");
  // The name is normalized with its line, so Sub.KRESP opens sub.kresp. The comments come out in
  // order a to e, which shows that each include finishes before the line after it runs.
  EXPECT_EQ(RunMain("\\comment a\n\\INCLUDE \t Sub.KRESP\n\\comment e\n"), nullptr);
  EXPECT_EQ(console.output, Fill(msg::kComment.ja, "a") + Fill(msg::kComment.ja, "b") +
                                Fill(msg::kComment.ja, "c") + Fill(msg::kComment.ja, "d") +
                                Fill(msg::kComment.ja, "e") + Fill(msg::kFinished.ja, "out.bin"));
}

// None of the three opens sub.kresp: the first has no name, the second starts with a blank, and
// the third has no blank after the command. The dispatcher passes over them without an error or a
// printed line.
TEST_F(ScriptRunnerTest, LinesThatAreNoIncludeGoToTheDispatcher) {
  PutFile("sub.kresp", "\\comment sub\n");
  EXPECT_EQ(RunMain("\\include\n \\include sub.kresp\n\\includesub.kresp\n"), nullptr);
  EXPECT_EQ(console.output, Fill(msg::kFinished.ja, "out.bin"));
}

// The byte 1a ends sub.kresp in the middle of its first line. The command before it still runs,
// the rest of that file does not, and the main script goes on.
TEST_F(ScriptRunnerTest, CtrlZEndsOnlyTheIncludedScript) {
  PutFile("sub.kresp", "\\exor 0 1\x1a\n\\exor 1 1\n");
  EXPECT_EQ(RunMain("\\include sub.kresp\n\\exor 2 1\n"), nullptr);
  EXPECT_EQ(FileBytes("out.bin"), Inverted({0, 2}));
}

// The block and its bytes belong to the Run, not to a script, so aa bb from one file and cc from
// the other are written together at offset 4.
TEST_F(ScriptRunnerTest, BlockOpenedInOneScriptEndsInAnother) {
  PutFile("opens.kresp", "\\write_i 4 -1\n\\\\aabb\n");
  PutFile("ends.kresp", "\\\\cc\n\\eod\n");
  EXPECT_EQ(RunMain("\\include opens.kresp\n\\include ends.kresp\n"), nullptr);
  std::string expected = kTarget;
  expected.replace(4, 3, "\xaa\xbb\xcc");
  EXPECT_EQ(FileBytes("out.bin"), expected);
}

// Without \eod the bytes are never written, and the run still finishes as a success.
TEST_F(ScriptRunnerTest, PendingBlockAtTheEndIsDropped) {
  EXPECT_EQ(RunMain("\\write_i 0 -1\n\\\\ff\n"), nullptr);
  EXPECT_EQ(FileBytes("out.bin"), kTarget);
  EXPECT_EQ(console.output, Fill(msg::kFinished.ja, "out.bin"));
}

struct FailureCase {
  const char* name;
  std::string script;
  std::string included;  // written as sub.kresp when not empty
  const char* error;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one ScriptRunnerTest already has.
class ScriptRunnerFailureTest : public ScriptRunnerTest,
                                public ::testing::WithParamInterface<FailureCase> {};

// A failure anywhere writes no output: an existing one stays as it was.
TEST_P(ScriptRunnerFailureTest, WritesNoOutput) {
  const FailureCase& c = GetParam();
  if (!c.included.empty()) PutFile("sub.kresp", c.included);
  PutFile("out.bin", "old");
  EXPECT_STREQ(RunMain(c.script), c.error);
  EXPECT_EQ(FileBytes("out.bin"), "old");
  EXPECT_EQ(console.output.find(Fill(msg::kFinished.ja, "out.bin")), std::string::npos);
}

// Numbers are hex, so offset 10 is 16, just past the last byte of the target. In FailingLine the
// first command has already changed the image by then, yet the file stays "old". Scripts that
// include themselves, directly or through another, end at a depth limit instead of recursing
// without end.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptRunnerFailureTest,
    ::testing::Values(
        FailureCase{"FailingLine", "\\exor 0 1\n\\exor 10 1\n\\exor 1 1\n", "",
                    msg::kWriteBeyondEnd.ja},
        FailureCase{"IncludeNotFound", "\\include missing.kresp\n", "", msg::kScriptCannotOpen.ja},
        FailureCase{"NestedIncludeNotFound", "\\include sub.kresp\n", "\\include missing.kresp\n",
                    msg::kScriptCannotOpen.ja},
        FailureCase{"SelfInclude", "\\include main.kresp\n", "", msg::kIncludeTooDeep.ja},
        FailureCase{"IncludeCycle", "\\include sub.kresp\n", "\\include main.kresp\n",
                    msg::kIncludeTooDeep.ja}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptRunnerTest, MissingIncludeIsNotNamed) {
  EXPECT_STREQ(RunMain("\\include missing.kresp\n"), msg::kScriptCannotOpen.ja);
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(HasFile("out.bin"));
}

TEST_F(ScriptRunnerTest, ScriptNotFound) {
  EXPECT_STREQ(ErrorOf([&] { DoKRESP(run, "target.bin", "none.kresp", "out.bin"); }),
               msg::kScriptCannotOpen.ja);
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(HasFile("out.bin"));
}

// Both files are missing, so the error tells which is opened first. Only the target's failure
// prints the name.
TEST_F(ScriptRunnerTest, MissingTargetIsReportedBeforeMissingScript) {
  EXPECT_STREQ(ErrorOf([&] { DoKRESP(run, "none.bin", "none.kresp", "out.bin"); }),
               msg::kTargetCannotOpen.ja);
  EXPECT_EQ(console.output, Fill(msg::kTargetCannotOpenContext.ja, "none.bin"));
  EXPECT_FALSE(HasFile("out.bin"));
}

// An existing target of zero bytes opens but counts as a failed read, so even an empty script
// cannot copy it.
TEST_F(ScriptRunnerTest, EmptyTargetCannotBeRead) {
  PutFile("target.bin", "");
  EXPECT_STREQ(RunMain(""), msg::kTargetCannotRead.ja);
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(HasFile("out.bin"));
}

TEST_F(ScriptRunnerTest, OutputMayReplaceTheTarget) {
  PutFile("main.kresp", "\\insert 10 2 ee\n");
  EXPECT_EQ(ErrorOf([&] { DoKRESP(run, "target.bin", "main.kresp", "target.bin"); }), nullptr);
  // Offset 10 is 16, the end of the target, so the two bytes are appended. The target must be read
  // in full before the output of the same name is written.
  EXPECT_EQ(FileBytes("target.bin"), kTarget + "\xee\xee");
}

}  // namespace

}  // namespace kresp
