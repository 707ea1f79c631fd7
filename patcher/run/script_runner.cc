#include "script_runner.h"

#include <memory>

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
  switch (ReadWholeFile(run.files.store(), path, PathSource::kCommandLine, loaded)) {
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
// data file that the run read, the target included when it was read so too.
void WriteOutput(Run& run, const char* path) {
  if (run.files.WasOpened(run.files.Identity(path))) {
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

}  // namespace

void DoKRESP(Run& run, int32_t depth, const char* targetPath, const char* scriptPath,
             const char* outputPath) {
  if (depth == 0) LoadTarget(run, targetPath);
  if (depth > kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  {
    const PathSource source = depth == 0 ? PathSource::kCommandLine : PathSource::kScript;
    std::unique_ptr<InputFile> script = run.files.Open(scriptPath, source);
    if (!script) throw PatchError{msg::kScriptCannotOpen};
    // The reader's buffer and the line are this level's own; the line stays
    // valid while a nested level runs.
    auto reader = std::make_unique<LineReader>(*script);
    char line[kLinePieceBytes + 1];
    while (size_t length = reader->ReadLine(line)) {
      // The LF can only be the last byte. Behind a byte of 0 it was already
      // out of every later step's sight, which stops at that byte.
      if (line[length - 1] == '\n') line[--length] = '\0';
      if (DoHexDigitsLine(run.data, line, length)) continue;
      NormalizeLine(line);
      CommandLine command;
      if (!MatchKeyword(line, command)) continue;
      if (command.keyword == Keyword::kInclude) {
        DoKRESP(run, depth + 1, nullptr, command.args, nullptr);
      } else {
        DispatchCommand(run, command);
      }
    }
  }
  if (depth == 0) WriteOutput(run, outputPath);
}

}  // namespace kresp
