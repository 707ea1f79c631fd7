#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line_reader.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "named_files.h"
#include "script_runner.h"
#include "test_support.h"

namespace kresp {

void PrintTo(const NamedFile& named, std::ostream* out) {
  *out << (named.script ? "script " : "file ") << named.name;
}

namespace {

std::vector<NamedFile> NamesIn(std::string_view script) {
  HeldFile file({reinterpret_cast<const uint8_t*>(script.data()), script.size()});
  return NamedFiles(file);
}

// "表名前" in Shift_JIS: the second byte of 表 is a backslash, and that of
// 前 a capital O, which normalization leaves as it is.
const std::string kName = "\x95\x5c\x96\xbc\x91\x4f";

TEST(NamedFilesTest, NamesAsTheHandlersReadThem) {
  const std::string script =
      "\\include Sub.kresp\r\n"
      "\\ips_o  fix " +
      kName +
      ".IPS\n"  // the rest of the line, blanks merged, lowered
      "\\write_o " +
      kName +
      "Logo.bin 1c -1\n"  // the first word
      "\\write_o\n"       // a keyword alone is free text
      "\\ips_ofix.ips\n"  // and so is one run into its name
      " \\include indented.kresp\n"
      "\\comment \\ips_o not.ips\n"
      "\\\\414243\n"
      "\\data\tnamed.bin\n";
  EXPECT_EQ(NamesIn(script), (std::vector<NamedFile>{{"sub.kresp", true},
                                                     {"fix " + kName + ".ips", false},
                                                     {kName + "logo.bin", false}}));
}

// A line longer than a piece is read as the run reads it: its tail is a
// line of its own.
TEST(NamedFilesTest, ALongLineEndsWhereARunCutsIt) {
  const std::string head = "\\comment " + std::string(kLinePieceBytes - 9, 'x');
  EXPECT_EQ(NamesIn(head + "\\include tail.kresp\n"),
            (std::vector<NamedFile>{{"tail.kresp", true}}));
  EXPECT_EQ(NamesIn("\\ips_o " + std::string(kLinePieceBytes, 'a') + "\n"),
            (std::vector<NamedFile>{{std::string(kLinePieceBytes - 7, 'a'), false}}));
}

// Files in memory that note every name a script asks for.
class NotingFileSystem : public MemoryFileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override {
    if (source == PathSource::kScript) opened.push_back(path);
    return MemoryFileSystem::Open(path, source);
  }
  std::vector<std::string> opened;
};

// The names listed are the ones a run opens, includes followed.
TEST(NamedFilesTest, ARunOpensTheNamesListed) {
  NotingFileSystem files;
  auto put = [&](const std::string& name, std::string_view bytes) {
    files.files[name].assign(bytes.begin(), bytes.end());
  };
  const std::string main = "\\ips_o a " + kName + ".ips\n\\include sub.kresp\n";
  const std::string sub = "\\write_o " + kName + " 0 -1\n\\ips_o z.ips\n";
  put("target.bin", Counting(16));
  put("main.kresp", main);
  put("sub.kresp", sub);
  put("a " + kName + ".ips", "PATCHEOF");
  put("z.ips", "PATCHEOF");
  put(kName, "xy");
  MemoryConsole console;
  kresp::Run run(console, files);
  ASSERT_EQ(ErrorOf([&] { DoKRESP(run, "target.bin", "main.kresp", "out.bin"); }), nullptr);

  std::vector<std::string> listed;
  for (const std::string_view script : {std::string_view(main), std::string_view(sub)}) {
    for (const NamedFile& named : NamesIn(script)) listed.push_back(named.name);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(files.opened.begin(), files.opened.end());
  EXPECT_EQ(listed, files.opened);
}

std::vector<uint32_t> ExpectedIn(std::string_view script) {
  HeldFile file({reinterpret_cast<const uint8_t*>(script.data()), script.size()});
  return ExpectedCheckValues(file);
}

// Each \hash_pre line gives the value a run compares the image with, read
// as the run reads it; a line that compares nothing gives none.
TEST(ExpectedCheckValuesTest, ValuesAsARunReadsThem) {
  const struct {
    std::string line;
    std::vector<uint32_t> values;
  } kCases[] = {
      {"\\hash_pre 12ab3c", {0x12ab3c}},
      {"\\HASH_PRE  0x7F", {0x7f}},
      {"\\hash_pre\t-1", {0xffffffff}},
      {"\\hash_pre 123456789", {0x23456789}},
      {"\\hash_pre +00abcdef12 trailing", {0xabcdef12}},
      {"\\hash_pre zz", {}},
      {"\\hash_pre 0x", {}},
      {"\\hash_pre", {}},
      {" \\hash_pre 12ab3c", {}},
      {"\\comment \\hash_pre 12ab3c", {}},
  };
  for (const auto& [line, values] : kCases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ExpectedIn(line), values);
    MemoryFileSystem files;
    files.files["target.bin"].assign(4, 0);
    files.files["main.kresp"].assign(line.begin(), line.end());
    MemoryConsole console;
    kresp::Run run(console, files);
    ErrorOf([&] { DoKRESP(run, "target.bin", "main.kresp", "out.bin"); });
    EXPECT_EQ(run.compared, !values.empty());
    if (run.compared) {
      EXPECT_EQ(run.expectedValue, values[0]);
    }
  }
  EXPECT_EQ(
      ExpectedIn("\\hash_pre 12ab3c\n\\hash_res 99\n\\hash_pre 0xFFFFFFFF\r\n\\hash_pre 00\n"),
      (std::vector<uint32_t>{0x12ab3c, 0xffffffff, 0}));
}

}  // namespace

}  // namespace kresp
