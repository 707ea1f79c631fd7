/*
 * Keeps files in a sorted map keyed by normalized path, so a folder exists as soon as some key
 * lies below it. Open, Replace and ReplaceTogether turn a path into its key with Identity before
 * looking at the map. For a script's name that has no such key, Open searches again by listing
 * folders through List. Writes must pass CanReplace first, and a failed open or refused write
 * leaves its reason in lastFailure_.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "name_lookup.h"

namespace kresp {

ptrdiff_t HeldFile::Read(uint8_t* buffer, size_t count) {
  // at_ never passes the size, so the subtraction cannot wrap; at the end n is 0, and so is the
  // result.
  const size_t n = std::min(count, bytes_.size() - at_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<ptrdiff_t>(n);
}

bool MemoryFileSystem::IsFolder(std::string_view name) const {
  if (directories.count(name) > 0) return true;
  // With the slash added, "ab/c" does not make "a" a folder. In sorted order the first key not
  // below "a/" starts with it if any key does.
  const std::string prefix = std::string(name) + '/';
  const auto file = files.lower_bound(prefix);
  const auto folder = directories.lower_bound(prefix);
  return (file != files.end() && file->first.starts_with(prefix)) ||
         (folder != directories.end() && folder->starts_with(prefix));
}

std::unique_ptr<InputFile> MemoryFileSystem::Open(const char* path, PathSource source) {
  auto found = files.find(Identity(path));
  if (found == files.end() && source == PathSource::kScript) {
    const ListDirectory list = [this](const std::string& directory,
                                      std::vector<std::string>& names) {
      return List(directory, names);
    };
    std::string name;
    if (FindScriptFile(path, true, list, name)) found = files.find(name);
  }
  if (found == files.end()) {
    lastFailure_ = {IsFolder(Identity(path)) ? FileFailureKind::kIsFolder
                                             : FileFailureKind::kNoSuchFile};
    return nullptr;
  }
  // The returned file views the vector in the map without copying it, so that entry must stay
  // unchanged while the file is open.
  return std::make_unique<HeldFile>(found->second, found->first);
}

// A directory is every name before a '/' of a file's name.
bool MemoryFileSystem::List(const std::string& directory, std::vector<std::string>& names) const {
  std::set<std::string_view> entries;
  // Keys with the same prefix are neighbours in the map. With "a/b", "a/c/d" and "a/c/e", listing
  // "a/" gives "b" and "c", as the set drops the second "c".
  for (auto it = files.lower_bound(directory);
       it != files.end() && it->first.compare(0, directory.size(), directory) == 0; ++it) {
    const std::string_view rest = std::string_view(it->first).substr(directory.size());
    entries.insert(rest.substr(0, rest.find('/')));
  }
  names.assign(entries.begin(), entries.end());
  return !entries.empty();
}

bool MemoryFileSystem::CanReplace(const std::string& resolved) {
  const std::string_view name(resolved);
  const size_t slash = name.rfind('/');
  // The name is empty for the root itself and for a path that climbs above it.
  if (name.empty() || IsFolder(name)) {
    lastFailure_ = {FileFailureKind::kIsFolder};
    return false;
  }
  // A name without a slash lies in the root, which needs no check.
  if (slash != std::string_view::npos && !IsFolder(name.substr(0, slash))) {
    lastFailure_ = {FileFailureKind::kNoSuchFile};
    return false;
  }
  return true;
}

ReplaceResult MemoryFileSystem::Replace(const char* path, const uint8_t* bytes, size_t count) {
  const std::string resolved = Identity(path);
  if (!CanReplace(resolved)) return ReplaceResult::kFailed;
  files[resolved].assign(bytes, bytes + count);
  return ReplaceResult::kReplaced;
}

ReplaceResult MemoryFileSystem::ReplaceTogether(std::span<const Replacement> outputs,
                                                size_t& failed) {
  // On a refusal, failed is left at the index of the first output that cannot be written.
  for (failed = 0; failed < outputs.size(); ++failed) {
    if (!CanReplace(Identity(outputs[failed].path))) return ReplaceResult::kFailed;
  }
  return FileSystem::ReplaceTogether(outputs, failed);
}

std::string MemoryFileSystem::Identity(const char* path) {
  std::vector<std::string_view> steps;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // In "a/./b//../c" the ".." drops b, which gives "a/c".
    if (step == "..") {
      if (steps.empty()) return {};  // above the root of the store: no file of it
      steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
  }
  std::string name;
  for (std::string_view step : steps) {
    if (!name.empty()) name += '/';
    name += step;
  }
  return name;
}

}  // namespace kresp
