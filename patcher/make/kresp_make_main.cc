#include "kresp_make_main.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check_script.h"
#include "checksum.h"
#include "digests.h"
#include "file_loader.h"
#include "kresp_main.h"
#include "make_script.h"
#include "messages.h"
#include "patch_commands.h"
#include "patch_error.h"
#include "patch_info.h"

namespace kresp {

namespace {

enum class Mode { kMake, kHash, kCheck, kHelp, kVersion };

struct Request {
  Mode mode = Mode::kMake;
  MakeOptions make;
  std::vector<const char*> paths;  // the arguments that are no options
  const char* unknownOption = nullptr;
  const Message* optionProblem = nullptr;  // what is wrong with --ips, --bps or --comment
};

// Options may stand anywhere; "--" ends them. --help, then --version, win
// over everything else. False for a command line that gets the usage text as
// a diagnostic, after the name of the first unknown option if there is one,
// else after what is wrong with --ips, --bps or --comment.
bool ParseArguments(int argc, const char* const* argv, Request& request) {
  bool hash = false, check = false, ips = false, bps = false, help = false, version = false;
  bool optionsEnded = false, wrong = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      request.paths.push_back(argv[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--hash") {
      hash = true;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--ips" || arg == "--bps" || arg == "--comment") {
      const bool isIps = arg == "--ips", isBps = arg == "--bps";
      const Message* problem = nullptr;
      if (i + 1 >= argc || ((isIps || isBps) && argv[i + 1][0] == '\0')) {
        problem = isIps   ? &msg::kMakeIpsNeedsName
                  : isBps ? &msg::kMakeBpsNeedsName
                          : &msg::kMakeCommentNeedsText;
      } else if ((isIps && ips) || (isBps && bps)) {
        problem = isIps ? &msg::kMakeIpsTwice : &msg::kMakeBpsTwice;
      } else if ((isIps && bps) || (isBps && ips)) {
        problem = &msg::kMakeIpsAndBps;
      } else if (isIps) {
        ips = true;
        request.make.ipsPath = argv[++i];
      } else if (isBps) {
        bps = true;
        request.make.bpsPath = argv[++i];
      } else {
        request.make.comments.push_back(argv[++i]);
      }
      if (problem != nullptr) {
        wrong = true;
        if (request.optionProblem == nullptr) request.optionProblem = problem;
      }
    } else if (request.unknownOption == nullptr) {
      request.unknownOption = argv[i];
    }
  }
  if (help || version) {
    request.mode = help ? Mode::kHelp : Mode::kVersion;
    return true;
  }
  if (wrong || request.unknownOption != nullptr) return false;
  const bool makeOptions = ips || bps || !request.make.comments.empty();
  if (hash) {
    request.mode = Mode::kHash;
    return !check && !makeOptions && !request.paths.empty();
  }
  if (check) {
    request.mode = Mode::kCheck;
    return !makeOptions && request.paths.size() == 1;
  }
  return request.paths.size() == 3;
}

// Refuses a file of the command line, named by its context line, with the
// system's reason.
[[noreturn]] void RefuseFile(Console& console, const Message& context, const char* path,
                             const Message& text, FileFailure failure) {
  Diagnose(console, context, path, TextKind::kCommandLine);
  throw PatchError{text, {}, false, failure};
}

// Refuses a file of the command line that could not be read, saying why.
void CheckRead(Console& console, ReadResult result, FileFailure failure, const char* path) {
  switch (result) {
    case ReadResult::kCannotOpen:
      RefuseFile(console, msg::kMakeCannotOpenContext, path, msg::kMakeCannotOpen, failure);
    case ReadResult::kCannotRead:
      RefuseFile(console, msg::kMakeCannotReadContext, path, msg::kMakeCannotRead, failure);
    case ReadResult::kNoMemory:
      Refuse(console, msg::kMakeCannotReadContext, path, msg::kOutOfMemory, TextKind::kCommandLine);
    case ReadResult::kOk: break;
  }
}

// Writes the outputs as one, so that a script never stands beside an IPS or
// BPS file it was not made with.
void WriteAll(Console& console, FileSystem& files, std::span<const Replacement> outputs) {
  size_t failed = 0;
  switch (files.ReplaceTogether(outputs, failed)) {
    case ReplaceResult::kReplaced: break;
    case ReplaceResult::kNoTemporaryFile:
      RefuseFile(console, msg::kMakeCannotWriteContext, outputs[failed].path,
                 msg::kMakeNoTemporaryFile, files.LastFailure());
    case ReplaceResult::kFailed:
      RefuseFile(console, msg::kMakeCannotWriteContext, outputs[failed].path, msg::kMakeCannotWrite,
                 files.LastFailure());
  }
  for (const Replacement& output : outputs) {
    Print(console, msg::kMakeWritten, output.path, TextKind::kCommandLine);
  }
}

// Two names of one file have one key; a store that cannot tell compares
// the names.
std::string FileKey(FileSystem& files, const char* path) {
  std::string identity = files.Identity(path);
  return identity.empty() ? std::string("name:") + path : identity;
}

int Make(Console& console, FileSystem& files, Request& request) {
  const char* originalPath = request.paths[0];
  const char* modifiedPath = request.paths[1];
  const char* scriptPath = request.paths[2];
  // At most one of the two is given: the patch file the script names.
  const std::string& patchPath =
      request.make.bpsPath.empty() ? request.make.ipsPath : request.make.bpsPath;
  // An output must neither take the place of an input nor of the other one.
  std::vector<std::string> taken = {FileKey(files, originalPath), FileKey(files, modifiedPath)};
  for (const char* output : {scriptPath, patchPath.c_str()}) {
    if (*output == '\0') continue;
    std::string key = FileKey(files, output);
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
      Refuse(console, msg::kMakeSamePathContext, output, msg::kMakeSamePath,
             TextKind::kCommandLine);
    }
    taken.push_back(std::move(key));
  }
  // ORIGINAL's block becomes the trial run's image; MODIFIED is only read,
  // where the store holds it if it does.
  LoadedFile original;
  CheckRead(console, ReadWholeFile(files, originalPath, PathSource::kCommandLine, original),
            original.failure, originalPath);
  ViewedFile modified;
  CheckRead(console, ViewWholeFile(files, modifiedPath, PathSource::kCommandLine, modified),
            modified.copy.failure, modifiedPath);
  request.make.originalName = originalPath;
  request.make.modifiedName = modifiedPath;
  request.make.scriptPath = scriptPath;
  const MadeScript made = MakeScript(console, std::move(original), modified.bytes, request.make);
  // The patch file first, as the script names it.
  std::vector<Replacement> outputs;
  if (!patchPath.empty()) {
    outputs.push_back({patchPath.c_str(), made.patch.data(), made.patch.size()});
  }
  outputs.push_back({scriptPath, made.script.get(), made.scriptLength});
  WriteAll(console, files, outputs);
  return kExitWritten;
}

// Fills buffer from file as far as the file goes; -1 on a read error.
ptrdiff_t ReadFully(InputFile& file, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ptrdiff_t n = file.Read(buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ptrdiff_t>(got);
}

void PrintDigests(Console& console, const DigestValues& values) {
  Print(console, msg::kMakeHashSize, std::to_string(values.length));
  Print(console, msg::kMakeHashCrc32, Crc32Hex(values.crc32));
  Print(console, msg::kMakeHashMd5, HexBytes(values.md5, sizeof values.md5));
  Print(console, msg::kMakeHashSha1, HexBytes(values.sha1, sizeof values.sha1));
}

// Each file is read in pieces, so that one of any size, even an empty one,
// has its values; the patcher's check value leaves out the first 16 bytes.
// A file that begins as a patch is then read whole, and when it is one, its
// format and what it carries follow; a patch that cannot be applied makes
// the status 1.
int PrintHashes(Console& console, FileSystem& files, const Request& request) {
  std::vector<uint8_t> buffer(size_t{1} << 20);
  int status = kExitOk;
  for (const char* path : request.paths) {
    bool maybePatch = false;
    std::unique_ptr<InputFile> file = files.Open(path, PathSource::kCommandLine);
    if (!file) {
      RefuseFile(console, msg::kMakeCannotOpenContext, path, msg::kMakeCannotOpen,
                 files.LastFailure());
    }
    Digests whole, headerless;
    uint32_t checkValue = 0;
    bool ines = false;
    for (bool first = true;; first = false) {
      const ptrdiff_t got = ReadFully(*file, buffer.data(), buffer.size());
      if (got < 0) {
        RefuseFile(console, msg::kMakeCannotReadContext, path, msg::kLoadCannotRead,
                   file->Failure());
      }
      if (got == 0) break;
      const size_t count = static_cast<size_t>(got);
      AddToDigests(whole, buffer.data(), count);
      // Only the first piece holds the header: every piece but the last is full.
      const size_t from = first ? std::min(count, kInesHeaderLength) : 0;
      if (first) {
        ines = HasInesHeader(buffer.data(), count);
        maybePatch =
            BeginsLikePatch(buffer.data(), static_cast<int32_t>(std::min<size_t>(count, 5)));
      }
      if (ines) AddToDigests(headerless, buffer.data() + from, count - from);
      checkValue =
          ContinuePseudoHash(checkValue, buffer.data() + from, static_cast<int32_t>(count - from));
    }
    Print(console, msg::kMakeHashName, path, TextKind::kCommandLine);
    Print(console, msg::kMakeHashCheckValue, checkValue);
    PrintDigests(console, FinishDigests(whole));
    if (ines) {
      Print(console, msg::kMakeHashHeaderless);
      PrintDigests(console, FinishDigests(headerless));
    }
    if (maybePatch) {
      ViewedFile patch;
      CheckRead(console, ViewWholeFile(files, path, PathSource::kCommandLine, patch),
                patch.copy.failure, path);
      if (!PrintPatchInfo(console, patch.bytes.data(), static_cast<int32_t>(patch.bytes.size()))) {
        status = kExitFailed;
      }
    }
  }
  return status;
}

}  // namespace

KrespOutcome RunKrespMake(Console& console, FileSystem& files, int argc, const char* const* argv) {
  KrespOutcome outcome;
  Request request;
  if (!ParseArguments(argc, argv, request)) {
    if (request.unknownOption != nullptr) {
      Diagnose(console, msg::kMakeUnknownOption, request.unknownOption, TextKind::kCommandLine);
    } else if (request.optionProblem != nullptr) {
      Diagnose(console, *request.optionProblem);
    }
    Diagnose(console, msg::kMakeUsage);
    outcome.status = kExitUsage;
    return outcome;
  }
  outcome.status = kExitFailed;
  try {
    switch (request.mode) {
      case Mode::kHelp:
        Print(console, msg::kMakeUsage);
        Print(console, msg::kMakeHelp);
        outcome.status = kExitOk;
        break;
      case Mode::kVersion:
        Print(console, msg::kMakeVersion, KRESP_VERSION);
        Print(console, msg::kLicence);
        outcome.status = kExitOk;
        break;
      case Mode::kMake: outcome.status = Make(console, files, request); break;
      case Mode::kHash: outcome.status = PrintHashes(console, files, request); break;
      case Mode::kCheck:
        outcome.status = CheckScript(console, files, request.paths[0]) == 0 ? kExitOk : kExitFailed;
        break;
    }
  } catch (const PatchError& error) {
    ReportFailure(console, error, false, nullptr);
    outcome.failure = error;
  } catch (const std::bad_alloc&) {
    ReportError(console, msg::kOutOfMemory);
    outcome.failure = PatchError{msg::kOutOfMemory};
  }
  return outcome;
}

int KrespMakeMain(Console& console, FileSystem& files, int argc, const char* const* argv) {
  return RunKrespMake(console, files, argc, argv).status;
}

}  // namespace kresp
