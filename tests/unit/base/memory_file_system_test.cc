/*
 * Holds the file store in memory to the behaviour of a disk, so that tests built on it can stand
 * in for real files. The store is a map from names to bytes plus a list of empty folders; a folder
 * also exists because some file or folder lies below it. A parameterized test tries one
 * replacement for each kind of path, and the others cover reading back, replacing several files
 * together, opening folders and the identity of a path.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "memory_file_system.h"

namespace kresp {

namespace {

// A store with the file in/a.bin and the empty folders out, deep/er and
// subdir, and whether replacing path succeeds in it, as it would on disk.
struct ReplaceCase {
  const char* name;
  const char* path;
  bool written;
};

class MemoryFileSystemReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(MemoryFileSystemReplaceTest, WritesOnlyWhereDiskWould) {
  MemoryFileSystem files;
  files.files["in/a.bin"] = {1, 2};
  files.directories = {"out", "deep/er", "subdir"};
  const uint8_t bytes[] = {7};
  const std::set<std::string> before = {"in/a.bin"};

  // Compared as a bool, so every result other than kReplaced counts as not written.
  EXPECT_EQ(files.Replace(GetParam().path, bytes, 1) == ReplaceResult::kReplaced,
            GetParam().written);

  // The names are gathered before the lookup with [] below, which would itself add a missing
  // entry. Comparing the whole set also catches a refused write that leaves a stray name behind.
  std::set<std::string> names;
  for (const auto& [name, contents] : files.files) names.insert(name);
  std::set<std::string> expected = before;
  if (GetParam().written) expected.insert(GetParam().path);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(files.files["in/a.bin"], (std::vector<uint8_t>{1, 2}));
}

// The folder deep exists only as the parent of deep/er, and in only as the parent of a.bin, yet
// both take new files and neither can be replaced by one. "sub/new.bin" is refused although
// "subdir" begins with "sub": a folder has to match up to the slash.
INSTANTIATE_TEST_SUITE_P(Paths, MemoryFileSystemReplaceTest,
                         ::testing::Values(ReplaceCase{"TopLevel", "new.bin", true},
                                           ReplaceCase{"InEmptyFolder", "out/new.bin", true},
                                           ReplaceCase{"InFolderOfAFile", "in/new.bin", true},
                                           ReplaceCase{"InFolderOfAFolder", "deep/new.bin", true},
                                           ReplaceCase{"InNestedFolder", "deep/er/new.bin", true},
                                           ReplaceCase{"InMissingFolder", "nodir/new.bin", false},
                                           ReplaceCase{"InFolderThatOnlySharesAPrefix",
                                                       "sub/new.bin", false},
                                           ReplaceCase{"InAFile", "in/a.bin/new.bin", false},
                                           ReplaceCase{"EmptyFolder", "out", false},
                                           ReplaceCase{"FolderOfAFile", "in", false},
                                           ReplaceCase{"FolderOfAFolder", "deep", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryFileSystemTest, ReplaceOverwritesAFileAndOpenReadsIt) {
  MemoryFileSystem files;
  files.files["in/a.bin"] = {1, 2};
  const uint8_t bytes[] = {7, 8, 9};
  ASSERT_EQ(files.Replace("in/a.bin", bytes, 3), ReplaceResult::kReplaced);
  auto file = files.Open("in/a.bin", PathSource::kCommandLine);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Length(), 3);
  // One byte larger than the file, so that the count of 3 shows Read stopping at the end; the next
  // call then returns 0.
  uint8_t read[4] = {};
  EXPECT_EQ(file->Read(read, 4), 3);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 3), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(file->Read(read, 4), 0);
}

TEST(MemoryFileSystemTest, FilesReplacedTogetherStayAsTheyWereWhenOneCannotBeWritten) {
  MemoryFileSystem files;
  files.files["fix.ips"] = {1, 2};
  files.directories = {"folder"};
  const uint8_t bytes[] = {7, 8, 9};
  // The output that cannot be written comes second, so an implementation that wrote them one by
  // one would already have changed fix.ips. The index of the failing output, 1, comes back in
  // failed.
  const Replacement outputs[] = {{"fix.ips", bytes, 3}, {"folder", bytes, 3}};
  size_t failed = 0;
  EXPECT_EQ(files.ReplaceTogether(outputs, failed), ReplaceResult::kFailed);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(files.files["fix.ips"], (std::vector<uint8_t>{1, 2}));
}

TEST(MemoryFileSystemTest, FoldersDoNotOpen) {
  MemoryFileSystem files;
  files.files["in/a.bin"] = {1};
  files.directories = {"out"};
  EXPECT_EQ(files.Open("out", PathSource::kScript), nullptr);
  EXPECT_EQ(files.Open("in", PathSource::kScript), nullptr);
}

TEST(MemoryFileSystemTest, IdentityIsTheNameWithItsStepsResolved) {
  MemoryFileSystem files;
  files.files["in/a.bin"] = {1};
  // Steps are resolved on the name alone: x/.. cancels out although there is no folder x. A file
  // that does not exist has an identity as well, while a path that leads above the top has the
  // empty one.
  for (const char* alias : {"in/a.bin", "./in/a.bin", "in//a.bin", "in/./a.bin", "x/../in/a.bin"}) {
    EXPECT_EQ(files.Identity(alias), "in/a.bin") << alias;
  }
  EXPECT_EQ(files.Open("in/a.bin", PathSource::kCommandLine)->Identity(), "in/a.bin");
  EXPECT_EQ(files.Identity("in/b.bin"), "in/b.bin");
  EXPECT_EQ(files.Identity("../in/a.bin"), "");
}

}  // namespace

}  // namespace kresp
