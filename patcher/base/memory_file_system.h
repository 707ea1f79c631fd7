#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "file_system.h"

namespace kresp {

// A file held in memory, read by copying; its bytes stay as they are while
// it is open. The files below and the maker's trial run hand these out.
class HeldFile : public InputFile {
 public:
  explicit HeldFile(std::span<const uint8_t> bytes, std::string identity = {})
      : bytes_(bytes), identity_(std::move(identity)) {}

  ptrdiff_t Read(uint8_t* buffer, size_t count) override;
  int64_t Length() override { return static_cast<int64_t>(bytes_.size()); }
  std::string Identity() override { return identity_; }
  std::span<const uint8_t> HeldBytes() override { return bytes_; }

 protected:
  std::span<const uint8_t> bytes_;

 private:
  std::string identity_;
  size_t at_ = 0;
};

// Files held in memory under their names (relative names, '/' between
// folders); a name reaches the file as on a disk through "." and ".." steps
// and doubled slashes. Serves the patcher and the script maker wherever no
// disk is at hand or wanted: in the browser, the fuzzers and the tests. A
// name from a script that no file has is looked up as on a disk in a UTF-8
// locale (name_lookup.h): the browser's names are UTF-8.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  // Fails, as on disk, for a folder's name and for a file in a folder that
  // does not exist.
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override;
  // Checks every name first, so that none is written unless all can be.
  ReplaceResult ReplaceTogether(std::span<const Replacement> outputs, size_t& failed) override;
  // The name once "." and ".." steps and doubled slashes are resolved.
  std::string Identity(const char* path) override;
  FileFailure LastFailure() override { return lastFailure_; }

  std::map<std::string, std::vector<uint8_t>, std::less<>> files;
  // Folders without files; a folder that holds a file or folder exists anyway.
  std::set<std::string, std::less<>> directories;

 private:
  FileFailure lastFailure_;
  bool IsFolder(std::string_view name) const;
  // Whether a file may be written there; lastFailure_ says why not.
  bool CanReplace(const std::string& resolved);
  bool List(const std::string& directory, std::vector<std::string>& names) const;
};

}  // namespace kresp
