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
  switch (ReadWholeFile(run.files.store(), path, PathSource::kCommandLine, loaded)) {
    case ReadResult::kCannotOpen:
      Diagnose(run.console, msg::kTargetCannotOpenContext, path, TextKind::kCommandLine);
      throw PatchError{msg::kTargetCannotOpen, path, true, loaded.failure};
    case ReadResult::kCannotRead:
      throw PatchError{msg::kTargetCannotRead, path, true, loaded.failure};
    case ReadResult::kNoMemory: throw PatchError{msg::kOutOfMemory};
    case ReadResult::kOk: break;
  }
  run.image.bytes = std::move(loaded.bytes);
  run.image.length = loaded.length;
}

[[noreturn]] void RefuseOutput(Run& run, const char* path, const Message& text,
                               FileFailure failure) {
  Diagnose(run.console, msg::kOutputCannotWriteContext, path, TextKind::kCommandLine);
  throw PatchError{text, path, true, failure};
}

// The output may replace the target, as the user asked, but no script or
// data file that the run read, the target included when it was read so too.
void WriteOutput(Run& run, const char* path) {
  if (run.files.WasOpened(run.files.Identity(path))) {
    RefuseOutput(run, path, msg::kOutputIsInput, {});
  }
  switch (run.files.Replace(path, run.image.bytes.get(), static_cast<size_t>(run.image.length))) {
    case ReplaceResult::kReplaced: break;
    case ReplaceResult::kNoTemporaryFile:
      RefuseOutput(run, path, msg::kOutputNoTemporaryFile, run.files.LastFailure());
    case ReplaceResult::kFailed:
      RefuseOutput(run, path, msg::kOutputCannotWrite, run.files.LastFailure());
  }
  Print(run.console, msg::kFinished, path, TextKind::kCommandLine);
}

// Runs the lines of a script, opened from where source says. A refusal
// passing through is given this script and line unless a deeper level
// already named its own.
void RunScript(Run& run, const char* path, PathSource source) {
  const bool fromCommandLine = source == PathSource::kCommandLine;
  std::unique_ptr<InputFile> script = run.files.Open(path, source);
  if (!script) {
    throw PatchError{msg::kScriptCannotOpen, path, fromCommandLine, run.files.LastFailure()};
  }
  // The reader's buffer and the line are this level's own; the line stays
  // valid while a nested level runs.
  auto reader = std::make_unique<LineReader>(*script);
  char line[kLinePieceBytes + 1];
  // The line a piece belongs to: a long line comes in several pieces.
  int64_t lineNumber = 1;
  try {
    while (size_t length = reader->ReadLine(line)) {
      // The LF can only be the last byte. Behind a byte of 0 it was already
      // out of every later step's sight, which stops at that byte.
      const bool lineEnds = line[length - 1] == '\n';
      if (lineEnds) line[--length] = '\0';
      if (!DoHexDigitsLine(run.data, line, length)) {
        NormalizeLine(line);
        DispatchCommand(run, line);
      }
      if (lineEnds) ++lineNumber;
    }
  } catch (PatchError& error) {
    if (error.text.id == MessageId::kScriptCannotRead && error.file.empty()) {
      // This script could not be read on: it is the file, the line is the
      // one that included it, if any.
      error.file = path;
      error.fileFromCommandLine = fromCommandLine;
      error.failure = script->Failure();
    } else if (error.scriptLine == 0) {
      error.script = path;
      error.scriptFromCommandLine = fromCommandLine;
      error.scriptLine = lineNumber;
    }
    throw;
  }
}

}  // namespace

void DoKRESP(Run& run, const char* targetPath, const char* scriptPath, const char* outputPath) {
  LoadTarget(run, targetPath);
  RunScript(run, scriptPath, PathSource::kCommandLine);
  WriteOutput(run, outputPath);
}

void DoInclude(Run& run, const char* scriptPath) {
  if (run.includeDepth >= kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  // A refusal ends the whole run, so the depth need not be restored then.
  ++run.includeDepth;
  RunScript(run, scriptPath, PathSource::kScript);
  --run.includeDepth;
}

}  // namespace kresp
