#include "script_runner.h"

#include <memory>
#include <vector>

#include "dispatcher.h"
#include "file_loader.h"
#include "inline_data.h"
#include "keywords.h"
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
  FreeBlock(run.image.bytes);
  run.image.bytes = loaded.bytes.release();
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
  switch (run.files.Replace(path, run.image.bytes, static_cast<size_t>(run.image.length))) {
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

// Opens a script at the given nesting depth, within the limits of nesting
// and of openings in all.
void OpenScript(Run& run, std::vector<ScriptLevel>& levels, int32_t depth, const char* path,
                PathSource source) {
  if (depth > kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  if (++run.scriptOpenings > kMaxScriptOpenings) throw PatchError{msg::kIncludeTooMany};
  std::unique_ptr<InputFile> file = run.files.Open(path, source);
  if (!file) throw PatchError{msg::kScriptCannotOpen};
  auto reader = std::make_unique<LineReader>(*file);
  levels.push_back({std::move(file), std::move(reader)});
}

// Reads the script and its includes, each included script in place of its
// include line. The levels are kept on the heap rather than in nested calls,
// so that the deepest nesting needs no more of the stack than the first.
void RunScript(Run& run, int32_t depth, const char* scriptPath, PathSource source) {
  std::vector<ScriptLevel> levels;
  OpenScript(run, levels, depth, scriptPath, source);
  auto line = std::make_unique<char[]>(kLinePieceBytes + 1);
  while (!levels.empty()) {
    size_t length = levels.back().reader->ReadLine(line.get());
    if (length == 0) {
      levels.pop_back();
      continue;
    }
    // The LF can only be the last byte. Behind a byte of 0 it was already
    // out of every later step's sight, which stops at that byte.
    if (line[length - 1] == '\n') line[--length] = '\0';
    if (DoHexDigitsLine(run.data, line.get(), length)) continue;
    NormalizeLine(line.get());
    CommandLine command;
    if (!MatchKeyword(line.get(), command)) continue;
    if (command.keyword == Keyword::kInclude) {
      OpenScript(run, levels, depth + static_cast<int32_t>(levels.size()), command.args,
                 PathSource::kScript);
    } else {
      DispatchCommand(run, command);
    }
  }
}

}  // namespace

void DoKRESP(Run& run, int32_t depth, const char* targetPath, const char* scriptPath,
             const char* outputPath) {
  if (depth == 0) LoadTarget(run, targetPath);
  RunScript(run, depth, scriptPath, depth == 0 ? PathSource::kCommandLine : PathSource::kScript);
  if (depth == 0) WriteOutput(run, targetPath, outputPath);
}

}  // namespace kresp
