#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "keywords.h"

namespace kresp {

// The file a command line names, as its handler reads it: the rest of the
// line, or its first word, by the keyword's operand. False when the command
// names no file or the line gives none.
bool FileNameOf(const CommandLine& command, std::string_view& name);

// A file that a line of a script names: its bytes as the run opens them
// (Shift_JIS, lowered by normalization).
struct NamedFile {
  std::string name;
  bool script;  // run by \include rather than read as data

  bool operator==(const NamedFile&) const = default;
};

// Every file a script names, in the order of its lines, read as a run reads
// them; included scripts are not followed. Throws PatchError when the
// script cannot be read.
std::vector<NamedFile> NamedFiles(InputFile& script);

// The check values the \hash_pre lines of a script expect of the image
// before patching, in the order of its lines, each read as the command reads
// it; a line whose number does not read gives none. Included scripts are not
// followed. Throws PatchError when the script cannot be read.
std::vector<uint32_t> ExpectedCheckValues(InputFile& script);

}  // namespace kresp
