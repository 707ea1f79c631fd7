/*
 * Reads a script without running it, to list the files its commands name or the check values it
 * expects. Both lists come from one walk that reads, normalizes and matches each line, and free
 * text never reaches the visitor.
 */
#include "named_files.h"

#include <memory>

#include "arguments.h"
#include "line_reader.h"

namespace kresp {

bool FileNameOf(const CommandLine& command, std::string_view& name) {
  switch (EntryOf(command.keyword).operand) {
    case Operand::kScriptName:
    // The name is a view into the caller's line, blanks inside it included, so it must be copied
    // before the next line is read.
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

namespace {

// Calls visit with each command line of a script, read as a run reads it.
template <typename Visit>
void ForEachCommand(InputFile& script, Visit visit) {
  auto reader = std::make_unique<LineReader>(script);
  char line[kLinePieceBytes + 1];
  while (size_t length = reader->ReadLine(line)) {
    // The loop runs only for a length of at least 1, so the index cannot fall below 0.
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    NormalizeLine(line);
    CommandLine command;
    if (MatchKeyword(line, command)) visit(command);
  }
}

}  // namespace

std::vector<NamedFile> NamedFiles(InputFile& script) {
  std::vector<NamedFile> named;
  ForEachCommand(script, [&](const CommandLine& command) {
    std::string_view name;
    if (FileNameOf(command, name)) {
      named.push_back(
          {std::string(name), EntryOf(command.keyword).operand == Operand::kScriptName});
    }
  });
  return named;
}

std::vector<uint32_t> ExpectedCheckValues(InputFile& script) {
  std::vector<uint32_t> values;
  ForEachCommand(script, [&](const CommandLine& command) {
    const char* p = command.args;
    int32_t value = 0;
    if (command.keyword == Keyword::kHashPre && ScanHex(p, value)) {
      // ScanHex gives ffffffff as -1; the cast restores 0xffffffff.
      values.push_back(static_cast<uint32_t>(value));
    }
  });
  return values;
}

}  // namespace kresp
