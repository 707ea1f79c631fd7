/*
 * Checks how LineReader cuts a file's bytes into lines by text-mode rules: CR LF becomes LF, a
 * Ctrl-Z ends the input, and an overlong line comes out in pieces. Table rows go through ReadAll,
 * which serves the bytes from memory and calls ReadLine until it returns false. Separate tests
 * place a CR at the edge of the reader's buffer and make the file's read fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "line_reader.h"
#include "memory_file_system.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

using Lines = std::vector<std::string>;

// Every line the reader gives for a file holding bytes, each up to its NUL.
Lines ReadAll(const std::string& bytes) {
  MemoryFileSystem files;
  files.files["s"].assign(bytes.begin(), bytes.end());
  std::unique_ptr<InputFile> file = files.Open("s", PathSource::kScript);
  auto reader = std::make_unique<LineReader>(*file);
  Lines lines;
  // The extra byte is for the NUL after a full piece. The filler is not NUL, so a missing
  // terminator would show in the text.
  std::string line(kLinePieceBytes + 1, '\x7f');
  while (reader->ReadLine(line.data())) lines.emplace_back(line.c_str());
  return lines;
}

struct ReadCase {
  const char* name;
  // A std::string, since a row may hold a NUL: that line's text stops there, and the next line
  // begins after the LF.
  std::string bytes;
  Lines lines;
};

class LineReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReaderTest, SplitsLikeTextMode) {
  EXPECT_EQ(ReadAll(GetParam().bytes), GetParam().lines);
}

// A piece holds 2105 bytes, LF included. 2104 letters and their LF fit in one; 2105 letters fill
// it and leave the LF to be a line of its own.
const std::string kA2104(2104, 'a');
const std::string kA2105(2105, 'a');

INSTANTIATE_TEST_SUITE_P(
    Files, LineReaderTest,
    ::testing::Values(ReadCase{"Empty", "", {}},
                      ReadCase{"LineFeeds", "a\n\nb\n", {"a\n", "\n", "b\n"}},
                      ReadCase{"CarriageReturnLineFeed", "a\r\nb\r\n", {"a\n", "b\n"}},
                      ReadCase{"LoneCarriageReturnKept", "a\rb\n", {"a\rb\n"}},
                      ReadCase{"CarriageReturnAtEnd", "a\r", {"a\r"}},
                      ReadCase{"TwoCarriageReturns", "a\r\r\nb", {"a\r\n", "b"}},
                      ReadCase{"LastLineWithoutLineFeed", "a\nlast", {"a\n", "last"}},
                      ReadCase{"CtrlZEndsFile",
                               "a\nbc\x1a"
                               "d\nmore\n",
                               {"a\n", "bc"}},
                      ReadCase{"CtrlZFirst",
                               "\x1a"
                               "a\n",
                               {}},
                      ReadCase{"LoneCarriageReturnBeforeCarriageReturnLineFeed",
                               "a\rb\r\nc\n",
                               {"a\rb\n", "c\n"}},
                      ReadCase{"CtrlZBeforeCarriageReturnLineFeed", "ab\x1a\r\nc\n", {"ab"}},
                      ReadCase{"CarriageReturnLineFeedAlone", "\r\n\r\n", {"\n", "\n"}},
                      ReadCase{"CtrlZAfterCarriageReturn", "a\r\x1a\n", {"a\r"}},
                      ReadCase{"NulEndsLineText", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
                      ReadCase{"Line2104", kA2104 + "\n", {kA2104 + "\n"}},
                      ReadCase{"Line2104WithCarriageReturn", kA2104 + "\r\n", {kA2104 + "\n"}},
                      ReadCase{"Line2105", kA2105 + "\n", {kA2105, "\n"}},
                      ReadCase{"Line2110", kA2105 + "bbbbb\n", {kA2105, "bbbbb\n"}},
                      ReadCase{"Line2105WithoutLineFeed", kA2105, {kA2105}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader fills a 64 KiB buffer; a CR as its last byte must still pair
// with the LF that the next fill brings, and a lone CR must stay.
TEST(LineReaderBoundaryTest, CarriageReturnAsLastByteOfBuffer) {
  // 655 lines of 100 bytes make 65500, and a tail of 35 brings the text to 65535, so the byte
  // added next is the buffer's last.
  std::string lines;
  while (lines.size() + 100 <= 0xFFFF) lines += std::string(99, 'x') + "\n";
  const std::string tail(0xFFFF - lines.size(), 'y');
  const std::string before = lines + tail;
  ASSERT_EQ(before.size(), 0xFFFFu);

  Lines paired = ReadAll(before + "\r\nz\n");
  ASSERT_GE(paired.size(), 2u);
  EXPECT_EQ(paired[paired.size() - 2], tail + "\n");
  EXPECT_EQ(paired.back(), "z\n");

  Lines lone = ReadAll(before + "\rq\n");
  ASSERT_FALSE(lone.empty());
  EXPECT_EQ(lone.back(), tail + "\rq\n");
  // The same 655 lines come first in both. The pair ends the tail and leaves z a line, 657 in all;
  // the lone CR joins q to the tail, 656 in all.
  EXPECT_EQ(paired.size(), lone.size() + 1);
}

// A failing read must not pass for the end of the script, which would let a
// half-read script write its output.
TEST(LineReaderErrorTest, ReadErrorIsRaised) {
  class FailingFile : public InputFile {
   public:
    ptrdiff_t Read(uint8_t*, size_t) override { return -1; }
    int64_t Length() override { return -1; }
  } file;
  auto reader = std::make_unique<LineReader>(file);
  std::string line(kLinePieceBytes + 1, '\0');
  // ErrorOf gives nullptr when nothing is thrown, and EXPECT_STREQ does not match that to a text,
  // so a quiet return fails here too.
  EXPECT_STREQ(ErrorOf([&] { reader->ReadLine(line.data()); }), msg::kScriptCannotRead.ja);
}

}  // namespace

}  // namespace kresp
