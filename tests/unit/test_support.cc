/*
 * Implements helpers the unit tests share: texts for messages and test names, conversion between
 * byte strings and a run's image, and fixtures over files in memory or in a temporary directory.
 * The two file system getters hand out one instance each for the whole program, so what it holds
 * outlasts a test.
 */
#include "test_support.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>

#include "disk_file_system.h"
#include "image_memory.h"

namespace kresp {

std::string Fill(const char* format, std::string_view value) {
  std::string text(format);
  for (const char* conversion : {"%s", "%06X"}) {
    size_t at = text.find(conversion);
    if (at != std::string::npos) return text.replace(at, std::strlen(conversion), value);
  }
  ADD_FAILURE() << "no conversion in the format";
  return text;
}

std::string CaseName(size_t index, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The index keeps names apart where texts collide: a blank and the text x20 both end in x20.
  std::string name = "Case" + std::to_string(index) + "_";
  if (text.empty()) return name + "empty";
  for (char c : text) {
    // std::isalnum is undefined for a negative char, and the shift below would give a negative
    // index.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      name += c;
    } else {
      name += 'x';
      name += kDigits[byte >> 4];
      name += kDigits[byte & 15];
    }
  }
  return name;
}

FileSystem& DiskFiles() {
  static DiskFileSystem files;
  return files;
}

FileSystem& NoFiles() {
  static MemoryFileSystem files;
  return files;
}

std::string Image(const Run& run) {
  return std::string(reinterpret_cast<const char*>(run.image.bytes.get()),
                     static_cast<size_t>(run.image.length));
}

void SetImage(Run& run, std::string_view bytes) {
  // The old block is dropped before the copy, so bytes must not point into the run's own image.
  run.image.bytes.reset(AllocateBlock(bytes.size()));
  std::memcpy(run.image.bytes.get(), bytes.data(), bytes.size());
  run.image.length = static_cast<int32_t>(bytes.size());
}

std::string Counting(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A fatal assertion returns from this helper only; the calling test goes on.
  ASSERT_TRUE(out.good()) << path;
}

void MemoryFilesTest::PutFile(const std::string& name, std::string_view bytes) {
  files.files[name].assign(bytes.begin(), bytes.end());
}

std::string MemoryFilesTest::FileBytes(const std::string& name) const {
  const auto found = files.files.find(name);
  if (found == files.files.end()) {
    ADD_FAILURE() << "no file " << name;
    return {};
  }
  return std::string(found->second.begin(), found->second.end());
}

void TempDirTest::SetUp() {
  previous_ = std::filesystem::current_path();
  std::random_device random;
  // create_directory returns false for a directory that exists, so a taken name leads to another
  // draw.
  do {
    directory_ =
        std::filesystem::temp_directory_path() / ("kresp-unit-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(directory_));
  std::filesystem::current_path(directory_);
}

void TempDirTest::TearDown() {
  // Leaves the directory before removing it, since Windows will not remove a current directory.
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(directory_);
}

}  // namespace kresp
