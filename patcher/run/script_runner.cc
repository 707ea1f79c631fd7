#include "script_runner.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dispatcher.h"
#include "file_loader.h"
#include "inline_data.h"
#include "line_reader.h"
#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

void LoadTarget(Run& run, const char* path) {
  LoadedFile loaded;
  switch (ReadWholeFile(run.files, path, PathSource::kCommandLine, loaded)) {
    case ReadResult::kCannotOpen:
      Refuse(run.console, msg::kTargetCannotOpenContext, path, msg::kTargetCannotOpen,
             TextKind::kCommandLine);
    case ReadResult::kCannotRead: throw PatchError{msg::kTargetCannotRead};
    case ReadResult::kNoMemory: throw PatchError{msg::kOutOfMemory};
    case ReadResult::kOk: break;
  }
  run.image.bytes = std::move(loaded.bytes);
  run.image.length = loaded.length;
}

// The output may replace the target, as the user asked, but no script or
// data file that the run read.
void WriteOutput(Run& run, const char* targetPath, const char* path) {
  const std::string output = run.files.Identity(path);
  if (output != run.files.Identity(targetPath) && run.files.WasOpened(output)) {
    Refuse(run.console, msg::kOutputCannotWriteContext, path, msg::kOutputIsInput,
           TextKind::kCommandLine);
  }
  switch (run.files.Replace(path, run.image.bytes.get(), static_cast<size_t>(run.image.length))) {
    case ReplaceResult::kReplaced: break;
    case ReplaceResult::kNoTemporaryFile:
      Refuse(run.console, msg::kOutputCannotWriteContext, path, msg::kOutputNoTemporaryFile,
             TextKind::kCommandLine);
    case ReplaceResult::kFailed:
      Refuse(run.console, msg::kOutputCannotWriteContext, path, msg::kOutputCannotWrite,
             TextKind::kCommandLine);
  }
  Print(run.console, msg::kFinished, path, TextKind::kCommandLine);
}

// One script being read: its file, and the reader that keeps its place.
struct ScriptLevel {
  std::unique_ptr<InputFile> file;
  std::unique_ptr<LineReader> reader;
};

// Opens a script as the innermost level, within the budget of openings.
void OpenScript(Run& run, std::vector<ScriptLevel>& levels, const char* path, PathSource source) {
  if (++run.scriptOpenings > kMaxScriptOpenings) throw PatchError{msg::kIncludeTooMany};
  std::unique_ptr<InputFile> file = run.files.Open(path, source);
  if (!file) throw PatchError{msg::kScriptCannotOpen};
  auto reader = std::make_unique<LineReader>(*file);
  levels.push_back({std::move(file), std::move(reader)});
  run.includeDepth = static_cast<int32_t>(levels.size()) - 1;
}

// Runs the lines of the script named on the command line, and of each
// script it includes in place of the include line. The levels live on the
// heap rather than in nested calls, so that the deepest nesting needs no
// more of the stack than the first.
void RunScript(Run& run, const char* path) {
  std::vector<ScriptLevel> levels;
  OpenScript(run, levels, path, PathSource::kCommandLine);
  auto line = std::make_unique<char[]>(kLinePieceBytes + 1);
  while (!levels.empty()) {
    size_t length = levels.back().reader->ReadLine(line.get());
    if (length == 0) {
      levels.pop_back();
      run.includeDepth = static_cast<int32_t>(levels.size()) - 1;
      continue;
    }
    // The LF can only be the last byte. Behind a byte of 0 it was already
    // out of every later step's sight, which stops at that byte.
    if (line[length - 1] == '\n') line[--length] = '\0';
    if (DoHexDigitsLine(run.data, line.get(), length)) continue;
    NormalizeLine(line.get());
    DispatchCommand(run, line.get());
    if (run.includePath) {
      const std::string included = std::move(*run.includePath);
      run.includePath.reset();
      OpenScript(run, levels, included.c_str(), PathSource::kScript);
    }
  }
}

}  // namespace

void DoKRESP(Run& run, const char* targetPath, const char* scriptPath, const char* outputPath) {
  LoadTarget(run, targetPath);
  RunScript(run, scriptPath);
  WriteOutput(run, targetPath, outputPath);
}

void DoInclude(Run& run, const char* scriptPath) {
  if (run.includeDepth >= kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  run.includePath = scriptPath;
}

}  // namespace kresp
