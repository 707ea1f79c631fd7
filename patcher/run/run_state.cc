/*
 * Remembers the identity of each file opened through a run, so that the output's path can be
 * checked against them before writing.
 */
#include "run_state.h"

#include <algorithm>

#include "image_memory.h"

namespace kresp {

std::unique_ptr<InputFile> RunFiles::Open(const char* path, PathSource source) {
  std::unique_ptr<InputFile> file = files_.Open(path, source);
  if (file) opened_.push_back(file->Identity());
  return file;
}

bool RunFiles::WasOpened(const std::string& identity) const {
  return !identity.empty() && std::find(opened_.begin(), opened_.end(), identity) != opened_.end();
}

}  // namespace kresp
