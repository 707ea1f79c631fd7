#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "file_system.h"

// Files held in memory under their names exactly as given (relative names,
// '/' between folders). Serves the browser and the fuzzers, where no disk is
// at hand or wanted.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override;
  bool Replace(const char* path, const uint8_t* bytes, size_t count) override;

  std::map<std::string, std::vector<uint8_t>, std::less<>> files;
};
