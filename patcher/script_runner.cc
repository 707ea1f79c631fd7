/*
 * Runs a script line by line against the image held in the run, calling itself for each nested
 * script. Only depth 0 loads the target and writes the output; the levels below work on the same
 * run, so their changes reach that one image. An exception at any level skips the write.
 */
#include "script_runner.h"

#include <cstring>
#include <memory>

#include "dispatcher.h"
#include "file_loader.h"
#include "keywords.h"
#include "line_reader.h"
#include "messages.h"
#include "patch_error.h"

namespace {

void LoadTarget(Run& run, const char* path) {
  LoadedFile loaded;
  switch (ReadWholeFile(run.files, path, PathSource::kCommandLine, loaded)) {
    case ReadResult::kCannotOpen:
      Refuse(run.console, msg::kTargetCannotOpenContext, path, msg::kTargetCannotOpen,
             TextKind::kCommandLine);
    case ReadResult::kCannotRead: throw PatchError{msg::kTargetCannotRead};
    case ReadResult::kOk: break;
  }
  // The block held before goes first; release then hands the new one to the run, whose destructor
  // frees it.
  FreeBlock(run.image.bytes);
  run.image.bytes = loaded.bytes.release();
  run.image.length = loaded.length;
}

void WriteOutput(Run& run, const char* path) {
  if (!run.files.Replace(path, run.image.bytes, static_cast<size_t>(run.image.length))) {
    Refuse(run.console, msg::kOutputCannotWriteContext, path, msg::kOutputCannotWrite,
           TextKind::kCommandLine);
  }
  Print(run.console, msg::kFinished, path, TextKind::kCommandLine);
}

}  // namespace

int32_t DoKRESP(Run& run, int32_t depth, const char* targetPath, const char* scriptPath,
                const char* outputPath) {
  if (depth == 0) LoadTarget(run, targetPath);
  // The top level is depth 0, so depth 64 still runs and depth 65 throws, before its script is
  // opened.
  if (depth > kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};
  {
    const PathSource source = depth == 0 ? PathSource::kCommandLine : PathSource::kScript;
    std::unique_ptr<InputFile> script = run.files.Open(scriptPath, source);
    if (!script) throw PatchError{msg::kScriptCannotOpen};
    // The reader's buffer and the line are this level's own; the line stays
    // valid while a nested level runs.
    auto reader = std::make_unique<LineReader>(*script);
    char line[kLinePieceBytes + 1];
    while (reader->ReadLine(line)) {
      // The length ends at the first zero byte, so a line that begins with one has length 0 and
      // must not be indexed at length - 1.
      const size_t length = std::strlen(line);
      if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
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
  return 0;
}
