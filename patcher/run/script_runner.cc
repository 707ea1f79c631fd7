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
#include "patch_commands.h"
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

// One script being read: its file, the reader that keeps its place, and
// the line it is on, for the refusal that stops there.
struct ScriptLevel {
  std::unique_ptr<InputFile> file;
  std::unique_ptr<LineReader> reader;
  std::string path;
  bool fromCommandLine = false;
  // The line a piece belongs to: a long line comes in several pieces.
  int64_t lineNumber = 1;
};

// Opens a script as the innermost level, within the budget of openings.
void OpenScript(Run& run, std::vector<ScriptLevel>& levels, const char* path, PathSource source) {
  const bool fromCommandLine = source == PathSource::kCommandLine;
  if (++run.scriptOpenings > kMaxScriptOpenings) throw PatchError{msg::kIncludeTooMany};
  std::unique_ptr<InputFile> file = run.files.Open(path, source);
  if (!file)
    throw PatchError{msg::kScriptCannotOpen, path, fromCommandLine, run.files.LastFailure()};
  auto reader = std::make_unique<LineReader>(*file);
  levels.push_back({std::move(file), std::move(reader), path, fromCommandLine});
  run.includeDepth = static_cast<int32_t>(levels.size()) - 1;
}

// Gives a refusal the script and line where it stopped: the innermost
// level's, or, for a script that could not be read on, the line that
// included it.
void PlaceRefusal(PatchError& error, std::vector<ScriptLevel>& levels) {
  if (levels.empty()) return;
  size_t stoppedAt = levels.size() - 1;
  if (error.text.id == MessageId::kScriptCannotRead && error.file.empty()) {
    const ScriptLevel& unreadable = levels.back();
    error.file = unreadable.path;
    error.fileFromCommandLine = unreadable.fromCommandLine;
    error.failure = unreadable.file->Failure();
    if (stoppedAt == 0) return;
    --stoppedAt;
  }
  if (error.scriptLine != 0) return;
  const ScriptLevel& level = levels[stoppedAt];
  error.script = level.path;
  error.scriptFromCommandLine = level.fromCommandLine;
  error.scriptLine = level.lineNumber;
}

// Runs the lines of the script named on the command line, and of each
// script it includes in place of the include line. The levels live on the
// heap rather than in nested calls, so that the deepest nesting needs no
// more of the stack than the first.
void RunScript(Run& run, const char* path) {
  run.scriptPath = path;
  std::vector<ScriptLevel> levels;
  OpenScript(run, levels, path, PathSource::kCommandLine);
  auto line = std::make_unique<char[]>(kLinePieceBytes + 1);
  try {
    while (!levels.empty()) {
      const size_t current = levels.size() - 1;
      size_t length = levels[current].reader->ReadLine(line.get());
      if (length == 0) {
        levels.pop_back();
        run.includeDepth = static_cast<int32_t>(levels.size()) - 1;
        continue;
      }
      // The LF can only be the last byte. Behind a byte of 0 it was already
      // out of every later step's sight, which stops at that byte.
      const bool lineEnds = line[length - 1] == '\n';
      if (lineEnds) line[--length] = '\0';
      if (!DoHexDigitsLine(run.data, line.get(), length)) {
        NormalizeLine(line.get());
        DispatchCommand(run, line.get());
        if (run.includePath) {
          const std::string included = std::move(*run.includePath);
          run.includePath.reset();
          OpenScript(run, levels, included.c_str(), PathSource::kScript);
        }
      }
      if (lineEnds) ++levels[current].lineNumber;
    }
  } catch (PatchError& error) {
    PlaceRefusal(error, levels);
    throw;
  }
}

}  // namespace

void DoKRESP(Run& run, const char* targetPath, const char* scriptPath, const char* outputPath) {
  LoadTarget(run, targetPath);
  if (!ApplyPatchInScriptsPlace(run, scriptPath)) RunScript(run, scriptPath);
  WriteOutput(run, outputPath);
}

void DoInclude(Run& run, const char* scriptPath) {
  if (run.includeDepth >= kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  run.includePath = scriptPath;
}

}  // namespace kresp
