#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_system.h"

namespace kresp {

// Files held in memory under their names (relative names, '/' between
// folders); a name reaches the file as on a disk through "." and ".." steps
// and doubled slashes. Serves the browser and the fuzzers, where no disk is
// at hand or wanted. A name from a script that no file has is looked up as
// on a disk in a UTF-8 locale (name_lookup.h): the browser's names are UTF-8.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  // Fails, as on disk, for a folder's name and for a file in a folder that
  // does not exist.
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override;
  // The name once "." and ".." steps and doubled slashes are resolved.
  std::string Identity(const char* path) override;

  std::map<std::string, std::vector<uint8_t>, std::less<>> files;
  // Folders without files; a folder that holds a file or folder exists anyway.
  std::set<std::string, std::less<>> directories;

 private:
  bool IsFolder(std::string_view name) const;
  bool List(const std::string& directory, std::vector<std::string>& names) const;
};

}  // namespace kresp
