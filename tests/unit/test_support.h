#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "file_system.h"
#include "memory_file_system.h"
#include "patch_error.h"
#include "run_state.h"

namespace kresp {

// A message format with its one "%s" (or "%06X") replaced, as the patcher
// prints it.
std::string Fill(const char* format, std::string_view value);

// The text of the PatchError that f throws, or nullptr when it throws none.
template <class F>
const char* ErrorOf(F&& f) {
  try {
    f();
  } catch (const PatchError& error) {
    return error.text.ja;
  }
  return nullptr;
}

// Files on disk, for runs whose tests work in a directory of their own.
FileSystem& DiskFiles();

// No files, in memory: for runs whose commands open none.
FileSystem& NoFiles();

// A readable, stable test name for the index-th case of a table whose cases
// are texts: the index, then the text's letters and digits, with each other
// byte as x and its hex value ("Case3_0ax201b" for "0a 1b").
std::string CaseName(size_t index, std::string_view text);

// The image as a byte string, and a new image from one.
std::string Image(const Run& run);
void SetImage(Run& run, std::string_view bytes);

// The bytes 00 01 02 ... of the given count, wrapping at 0x100.
std::string Counting(size_t count);

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Runs each test over fresh files in memory, for the tests that do not test
// the disk.
class MemoryFilesTest : public ::testing::Test {
 protected:
  void PutFile(const std::string& name, std::string_view bytes);
  // A file's bytes; the test fails when there is no such file.
  std::string FileBytes(const std::string& name) const;
  bool HasFile(const std::string& name) const { return files.files.contains(name); }

  MemoryFileSystem files;
};

// Runs each test in a fresh empty directory of its own, made the current
// one, since scripts and file names are taken relative to it.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

}  // namespace kresp
