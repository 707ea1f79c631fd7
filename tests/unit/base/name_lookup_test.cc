/*
 * Checks how a file name from a script finds a file whose name differs in case, in encoding or in
 * its folder separators, while a name from the command line has to match exactly. The table runs
 * through the store in memory, where each file holds its own name, so the content read back tells
 * which file was opened. Two tests call FindScriptFile directly with a made-up directory lister,
 * to see the path it builds and the folders it asks for. The last two repeat the main cases on a
 * real disk.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "name_lookup.h"
#include "test_support.h"

namespace kresp {

namespace {

// Shift_JIS and UTF-8 spellings of ゲーム ("game"), and of ア, whose trail
// byte is a capital A.
const std::string kGameSjis = "\x83\x51\x81\x5b\x83\x80";
const std::string kGameUtf8 = "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0";
const std::string kASjis = "\x83\x41";

// Files that exist, a name from a script, and the file it opens (its own
// name is its content), or "" for none.
struct LookupCase {
  const char* name;
  std::vector<std::string> files;
  std::string script;
  std::string opens;
};

// Returns the content of the file that opens, which is its name, or "" when none does. The member
// opens is not looked at here, so callers with an expectation of their own can leave it empty.
std::string Opened(const LookupCase& c, PathSource source) {
  MemoryFileSystem files;
  for (const std::string& name : c.files) files.files[name].assign(name.begin(), name.end());
  std::unique_ptr<InputFile> file = files.Open(c.script.c_str(), source);
  if (!file) return "";
  // Sized from Length() before reading, since Read fills a buffer the caller provides.
  std::string content(static_cast<size_t>(file->Length()), '\0');
  file->Read(reinterpret_cast<uint8_t*>(content.data()), content.size());
  return content;
}

class NameLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(NameLookupTest, OpensTheFileWindowsWouldOpen) {
  EXPECT_EQ(Opened(GetParam(), PathSource::kScript), GetParam().opens);
}

// A name is settled folder by folder, and at each step a spelling exactly as written wins over one
// in another case. For "data/X.bin" the folder "data" is taken as it stands, so only its x.bin is
// a candidate and the one in "DATA" does not make the name ambiguous. Without an exact spelling,
// two candidates give no file at all, even if just one of the folders holds the file: "Data/x.bin"
// stays closed beside "DATA/y.bin". A plain file "Data" does not serve as the folder "data".
INSTANTIATE_TEST_SUITE_P(
    Names, NameLookupTest,
    ::testing::Values(
        LookupCase{"ExactName", {"hello.bin", "Hello.bin"}, "hello.bin", "hello.bin"},
        LookupCase{"OtherCase", {"Hello.BIN", "other.bin"}, "hello.bin", "Hello.BIN"},
        LookupCase{"TwoInOtherCasesAreRefused", {"Hello.bin", "HELLO.bin"}, "hello.bin", ""},
        LookupCase{"NoSuchName", {"hello.bin"}, "hallo.bin", ""},
        LookupCase{"LongerNameIsNoMatch", {"Hello.bin2"}, "hello.bin", ""},
        LookupCase{"DirectoryInOtherCase", {"Data/Logo.bin"}, "data/logo.bin", "Data/Logo.bin"},
        LookupCase{"DirectorySpeltAsWrittenIsTaken",
                   {"data/x.bin", "DATA/x.bin"},
                   "data/X.bin",
                   "data/x.bin"},
        // Windows would find only one of them: no guess between two folders.
        LookupCase{"TwoDirectoriesAreRefused", {"Data/x.bin", "DATA/y.bin"}, "data/x.bin", ""},
        LookupCase{"FileNamedLikeADirectory", {"Data", "data2/x.bin"}, "data/x.bin", ""},
        LookupCase{"CaseOutsideShiftJisCharacters",
                   {kGameSjis + "A.NES"},
                   kGameSjis + "a.nes",
                   kGameSjis + "A.NES"},
        // The trail byte 0x41 of ア is no capital A: 0x83 0x61 is another character.
        LookupCase{"TrailByteKeepsItsCase", {"\x83\x61.bin"}, kASjis + ".bin", ""},
        LookupCase{"Utf8Spelling",
                   {kGameUtf8 + "/Logo.bin"},
                   kGameSjis + "/logo.bin",
                   kGameUtf8 + "/Logo.bin"},
        LookupCase{"ShiftJisSpellingFirst",
                   {kGameSjis + ".bin", kGameUtf8 + ".bin"},
                   kGameSjis + ".bin",
                   kGameSjis + ".bin"},
        LookupCase{"OneFileInEachSpellingIsRefused",
                   {kGameSjis + ".BIN", kGameUtf8 + ".Bin"},
                   kGameSjis + ".bin",
                   ""},
        // A name that does not convert from Shift_JIS has its own bytes only,
        // never its shown form with \x escapes.
        LookupCase{"UnconvertibleNameAsWritten", {"\x85\x40.BIN"}, "\x85\x40.bin", "\x85\x40.BIN"},
        LookupCase{"UnconvertibleNameHasNoEscapedSpelling", {"\\x85@.bin"}, "\x85\x40.bin", ""},
        // A backslash ends a folder's name, as on Windows, where no file has
        // the name as written; the trail byte 0x5C of 表 ends nothing.
        LookupCase{"BackslashBetweenFolders",
                   {"Sub/Dir/part.kresp"},
                   "sub\\dir\\part.kresp",
                   "Sub/Dir/part.kresp"},
        LookupCase{"BackslashAfterDots", {"../x/y.bin"}, "..\\x\\y.bin", "../x/y.bin"},
        LookupCase{"NameWithABackslashIsTakenFirst",
                   {"Sub\\part.kresp", "sub/part.kresp"},
                   "sub\\part.kresp",
                   "Sub\\part.kresp"},
        LookupCase{"ShiftJisTrailBackslashSeparatesNothing",
                   {"\x95\x5c/a.bin", "\x95/a.bin"},
                   "\x95\x5c\\a.bin",
                   "\x95\x5c/a.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameLookupTest, NamesFromTheCommandLineAreTakenAsTheyAre) {
  const std::vector<std::string> files = {"Hello.bin", kGameUtf8};
  // Only the files and the script name matter to Opened; the empty strings fill the case's name
  // and expected result.
  EXPECT_EQ(Opened({"", files, "Hello.bin", ""}, PathSource::kCommandLine), "Hello.bin");
  EXPECT_EQ(Opened({"", files, "hello.bin", ""}, PathSource::kCommandLine), "");
  EXPECT_EQ(Opened({"", files, kGameSjis, ""}, PathSource::kCommandLine), "");
}

TEST(NameLookupTest, WithoutUtf8NamesOnlyTheShiftJisSpellingCounts) {
  // The key "" is the folder a relative path starts in. The second name has an extra X, so it is
  // no match for the plain name and answers only the lookup that ends in x.
  const std::map<std::string, std::vector<std::string>> tree = {{"", {kGameUtf8, kGameSjis + "X"}}};
  const ListDirectory list = [&](const std::string& directory, std::vector<std::string>& names) {
    const auto found = tree.find(directory);
    if (found == tree.end()) return false;
    names = found->second;
    return true;
  };
  std::string path;
  // The same lookup fails or succeeds by the flag alone, because the only file of that name is
  // spelt in UTF-8.
  EXPECT_FALSE(FindScriptFile(kGameSjis, false, list, path));
  ASSERT_TRUE(FindScriptFile(kGameSjis, true, list, path));
  EXPECT_EQ(path, kGameUtf8);
  // Turning UTF-8 names off leaves the search in other cases working: the final x finds X.
  ASSERT_TRUE(FindScriptFile(kGameSjis + "x", false, list, path));
  EXPECT_EQ(path, kGameSjis + "X");
}

TEST(NameLookupTest, DotsAndEmptyComponentsStayAndEachDirectoryIsListedOnce) {
  // The keys are the exact strings the lister is asked for: the path found so far, in the case on
  // disk, with its dots and doubled slashes kept and a slash at the end.
  const std::map<std::string, std::vector<std::string>> tree = {{"../", {"Up", "down"}},
                                                                {"../Up/./", {"Sub"}},
                                                                {"../Up/./Sub//", {"File.Bin"}},
                                                                {"/", {"Abs"}},
                                                                {"/Abs/", {"X"}}};
  std::vector<std::string> listed;
  const ListDirectory list = [&](const std::string& directory, std::vector<std::string>& names) {
    // Recorded before the lookup, so that a folder asked for in vain would show up in the list as
    // well.
    listed.push_back(directory);
    const auto found = tree.find(directory);
    if (found == tree.end()) return false;
    names = found->second;
    return true;
  };
  std::string path;
  // "up" is looked up in "../" and becomes "Up"; "./" is carried over without a listing; "sub" is
  // looked up in "../Up/./", and its two slashes stay in front of the file. Three names to match
  // make three listings.
  ASSERT_TRUE(FindScriptFile("../up/./sub//file.bin", false, list, path));
  EXPECT_EQ(path, "../Up/./Sub//File.Bin");
  EXPECT_EQ(listed, (std::vector<std::string>{"../", "../Up/./", "../Up/./Sub//"}));
  ASSERT_TRUE(FindScriptFile("/abs/x", false, list, path));
  EXPECT_EQ(path, "/Abs/X");
  // The lister has no entry "../Up/", and a folder that cannot be listed makes the whole lookup
  // fail.
  EXPECT_FALSE(FindScriptFile("../up/missing/x", false, list, path));
}

// The disk finds names as the memory does (ASCII names, so that the test
// does not depend on the locale it runs in).
class DiskNameLookupTest : public TempDirTest {};

// Needs a disk that tells upper from lower case: elsewhere the command line's spelling would open
// the file too, and HELLO.bin would overwrite Hello.BIN instead of making the name ambiguous.
TEST_F(DiskNameLookupTest, OpensAFileWhoseNameAndFolderDifferInCase) {
  std::filesystem::create_directory("Sub");
  WriteFileBytes("Sub/Hello.BIN", "abc");
  std::unique_ptr<InputFile> file = DiskFiles().Open("sub/hello.bin", PathSource::kScript);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Length(), 3);
  EXPECT_FALSE(DiskFiles().Open("sub/hello.bin", PathSource::kCommandLine));
  WriteFileBytes("Sub/HELLO.bin", "de");
  EXPECT_FALSE(DiskFiles().Open("sub/hello.bin", PathSource::kScript));
}

TEST_F(DiskNameLookupTest, ABackslashEndsAFolderWhereNoFileHasTheName) {
  std::filesystem::create_directory("Sub");
  WriteFileBytes("Sub/part.kresp", "abc");
  std::unique_ptr<InputFile> file = DiskFiles().Open("sub\\part.kresp", PathSource::kScript);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Length(), 3);
  // Where a backslash is an ordinary character, this makes a file of that very name beside the
  // folder. It then wins over Sub/part.kresp, and the lengths tell the two apart: 2 bytes against
  // 3.
  WriteFileBytes("sub\\part.kresp", "de");
  file = DiskFiles().Open("sub\\part.kresp", PathSource::kScript);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Length(), 2);
}

}  // namespace

}  // namespace kresp
