#include "named_files.h"

#include <memory>

#include "arguments.h"
#include "line_reader.h"

namespace kresp {

bool FileNameOf(const CommandLine& command, std::string_view& name) {
  switch (EntryOf(command.keyword).operand) {
    case Operand::kScriptName:
    case Operand::kFileName: name = command.args; return !name.empty();
    case Operand::kFileWord: {
      const char* p = command.args;
      return ScanWord(p, name);
    }
    case Operand::kNone:
    case Operand::kText:
    case Operand::kHexDigits: return false;
  }
  return false;
}

std::vector<NamedFile> NamedFiles(InputFile& script) {
  std::vector<NamedFile> named;
  auto reader = std::make_unique<LineReader>(script);
  char line[kLinePieceBytes + 1];
  while (size_t length = reader->ReadLine(line)) {
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    NormalizeLine(line);
    CommandLine command;
    std::string_view name;
    if (MatchKeyword(line, command) && FileNameOf(command, name)) {
      named.push_back(
          {std::string(name), EntryOf(command.keyword).operand == Operand::kScriptName});
    }
  }
  return named;
}

}  // namespace kresp
