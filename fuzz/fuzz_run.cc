// A whole patcher run in-process, with a fresh Run and fresh files in memory
// for every input: no disk work and no process set-up per input.
//
// Input: up to six parts separated by the line "====" (the bytes
// "\n====\n"): the target "t", the top-level script "s", two more files "a"
// and "b" for \include and \write_o, an IPS file "p", and standard input.
// Missing parts are empty files. "d" opens as a folder does: it has no
// length and every read of it fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capped_memory.h"
#include "console.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "patch_error.h"
#include "run_state.h"
#include "script_runner.h"

namespace kresp {

namespace {

constexpr std::string_view kSeparator = "\n====\n";
constexpr const char* kInputNames[] = {"t", "s", "a", "b", "p"};
constexpr const char* kOutputName = "o";
constexpr const char* kFolderName = "d";
// Enough for the deepest chain of includes and the files its scripts load;
// more only happens when includes fan out, which multiplies the work (each
// level allocates its reader) without reaching new code.
constexpr int kMaxOpensPerRun = kMaxIncludeDepth + 16;

// What a folder opened for reading gives on disk.
class FolderFile : public InputFile {
 public:
  ptrdiff_t Read(uint8_t*, size_t) override { return -1; }
  int64_t Length() override { return -1; }
};

// The run's files in memory, with the folder "d" and a limit on opens.
class FuzzFiles : public FileSystem {
 public:
  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override {
    if (++opens > kMaxOpensPerRun) return nullptr;
    if (std::strcmp(path, kFolderName) == 0) return std::make_unique<FolderFile>();
    return memory.Open(path, source);
  }
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override {
    if (std::strcmp(path, kFolderName) == 0) return ReplaceResult::kFailed;
    return memory.Replace(path, bytes, count);
  }
  std::string Identity(const char* path) override { return memory.Identity(path); }

  MemoryFileSystem memory;
  int opens = 0;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_run: %s\n", what);
  std::abort();
}

// Nothing but the inputs and, after a success, the output may exist.
void CheckNames(const MemoryFileSystem& files, bool succeeded) {
  size_t expected = std::size(kInputNames) + (succeeded ? 1 : 0);
  if (files.files.size() != expected) Fail("a file other than the inputs and the output");
  for (const char* name : kInputNames) {
    if (files.files.count(name) == 0) Fail("an input file is gone");
  }
}

std::string Printed(const Message& format, std::string_view arg) {
  MemoryConsole console;
  Print(console, format, arg);
  return console.output;
}

}  // namespace

// Freed heap blocks wait in a quarantine of 16 MiB rather than 256 MiB before
// reuse: still more than one run frees (blocks from 256 KiB on are mappings,
// outside the heap), so a use after free within a run is caught all the
// same, and the process no longer takes fresh pages for every allocation.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// Blocks up to one data buffer step: every command still reaches its
// out-of-memory refusal, and no input spends its time clearing and hashing
// megabytes, which adds nothing that fuzz_ips does not cover.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetBlockLimit(kDataBufferStep);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() < 5) {
    const size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(rest);
  parts.resize(6);

  FuzzFiles files;
  for (size_t i = 0; i < 5; ++i) {
    files.memory.files[kInputNames[i]].assign(parts[i].begin(), parts[i].end());
  }
  MemoryConsole console(parts[5]);
  const char* failure = nullptr;
  Run run(console, files);
  try {
    DoKRESP(run, "t", "s", kOutputName);
  } catch (const PatchError& e) {
    failure = e.text.ja;
  }

  const auto output = files.memory.files.find(std::string_view(kOutputName));
  const bool written = output != files.memory.files.end();
  if (failure != nullptr) {
    // A failure's text is a message, never a context line or a format.
    const size_t length = std::strlen(failure);
    if (length == 0 || failure[length - 1] == '\n' || std::strchr(failure, '%') != nullptr) {
      Fail("failure text is no message");
    }
    if (written) Fail("output written after a failure");
  } else {
    if (!written) Fail("no output after success");
    const std::vector<uint8_t>& bytes = output->second;
    // An empty image may have no block at all, which memcmp may not be given.
    if (bytes.size() != static_cast<size_t>(run.image.length) ||
        (!bytes.empty() && std::memcmp(bytes.data(), run.image.bytes.get(), bytes.size()) != 0)) {
      Fail("output differs from the image");
    }
    const std::string finished = Printed(msg::kFinished, kOutputName);
    if (console.output.size() < finished.size() ||
        console.output.compare(console.output.size() - finished.size(), finished.size(),
                               finished) != 0) {
      Fail("success does not end with the final message");
    }
  }
  CheckNames(files.memory, failure == nullptr);
  return 0;
}

}  // namespace kresp
