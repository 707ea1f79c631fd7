#include "script_runner.h"

#include <memory>
#include <utility>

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

// Runs the lines of a script, opened from where source says.
void RunScript(Run& run, const char* path, PathSource source) {
  std::unique_ptr<InputFile> script = run.files.Open(path, source);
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
    DispatchCommand(run, line);
  }
}

}  // namespace

void DoKRESP(Run& run, const char* targetPath, const char* scriptPath, const char* outputPath) {
  LoadTarget(run, targetPath);
  RunScript(run, scriptPath, PathSource::kCommandLine);
  WriteOutput(run, targetPath, outputPath);
}

void DoInclude(Run& run, const char* scriptPath) {
  if (run.includeDepth >= kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  // A refusal ends the whole run, so the depth need not be restored then.
  ++run.includeDepth;
  RunScript(run, scriptPath, PathSource::kScript);
  --run.includeDepth;
}

}  // namespace kresp
