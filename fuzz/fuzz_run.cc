// A whole patcher run in-process, with a fresh Run for every input.
//
// Input: up to six parts separated by the line "====" (the bytes
// "\n====\n"): the target "t", the top-level script "s", two more files "a"
// and "b" for \include and \write_o, an IPS file "p", and standard input.
// Missing parts are empty files. The files live in a private directory,
// made once per process, which also holds an empty directory "d".
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "disk_file_system.h"
#include "messages.h"
#include "patch_error.h"
#include "run_state.h"
#include "script_runner.h"

namespace {

constexpr std::string_view kSeparator = "\n====\n";
constexpr const char* kInputNames[] = {"t", "s", "a", "b", "p"};
constexpr const char* kOutputName = "o";
constexpr const char* kDirectoryName = "d";
// Enough for any script the fuzzer writes; more only happens when includes
// fan out, which multiplies the work without reaching new code.
constexpr int kMaxOpensPerRun = 200;

// Set during a run: file names must then name an entry of the private
// directory, and each run may open only so many files.
bool gConfined = false;
int gOpens = 0;

class FeedConsole : public Console {
 public:
  explicit FeedConsole(std::string_view input) : input_(input) {}
  void Write(const char* bytes, size_t count, TextKind) override { text.append(bytes, count); }
  int ReadByte() override {
    if (at_ >= input_.size()) return -1;
    return static_cast<unsigned char>(input_[at_++]);
  }
  std::string text;

 private:
  std::string_view input_;
  size_t at_ = 0;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_run: %s\n", what);
  std::abort();
}

namespace fs = std::filesystem;

fs::path gDirectory;
fs::path gHome;  // the working directory libFuzzer was started in

void RemoveDirectory() {
  std::error_code ignored;
  fs::remove_all(gDirectory, ignored);
}

void MakeDirectory() {
  std::error_code error;
  gHome = fs::current_path(error);
  if (error) Fail("cannot keep the working directory");
  std::random_device random;
  for (int attempt = 0; gDirectory.empty(); ++attempt) {
    if (attempt == 100) Fail("cannot make the private directory");
    const fs::path candidate = fs::temp_directory_path() / ("fuzz_run-" + std::to_string(random()));
    if (fs::create_directory(candidate, error)) gDirectory = candidate;
  }
  if (!fs::create_directory(gDirectory / kDirectoryName, error)) Fail("cannot make d");
  std::atexit(RemoveDirectory);
}

void WriteFile(const char* name, std::string_view bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) Fail("cannot write an input file");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Whether the file holds exactly the given bytes.
bool FileHolds(const char* name, const uint8_t* bytes, size_t count) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) Fail("cannot read the output");
  char buffer[1 << 16];
  size_t at = 0;
  bool same = true;
  for (size_t n; same && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0; at += n) {
    same = n <= count - at && std::memcmp(buffer, bytes + at, n) == 0;
  }
  std::fclose(file);
  return same && at == count;
}

// Nothing but the inputs, the output and "d" may be left in the directory:
// a temporary file of the output's replacement must never linger.
void CheckDirectory() {
  static const std::set<std::string> allowed = {"t", "s", "a", "b", "p", "o", "d"};
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    if (allowed.count(entry.path().filename().string()) == 0)
      Fail("stray file in the private directory");
  }
}

std::string Printed(const char* format, std::string_view arg) {
  FeedConsole console({});
  Print(console, format, arg);
  return console.text;
}

}  // namespace

// Every fopen of the patcher comes here (the link wraps it). During a run it
// refuses names that could leave the private directory, such as /dev/zero as
// an endless script.
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  if (gConfined) {
    const std::string_view name(path);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        ++gOpens > kMaxOpensPerRun) {
      errno = ENOENT;
      return nullptr;
    }
  }
  return __real_fopen(path, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDirectory.empty()) MakeDirectory();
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

  std::error_code error;
  fs::current_path(gDirectory, error);
  if (error) Fail("cannot enter the private directory");
  for (size_t i = 0; i < 5; ++i) WriteFile(kInputNames[i], parts[i]);
  fs::remove(kOutputName, error);

  FeedConsole console(parts[5]);
  DiskFileSystem files;
  const char* failure = nullptr;
  {
    Run run(console, files);
    gConfined = true;
    gOpens = 0;
    try {
      DoKRESP(run, 0, "t", "s", kOutputName);
    } catch (const PatchError& e) {
      failure = e.text;
    }
    gConfined = false;

    const bool written = fs::exists(kOutputName, error);
    if (failure != nullptr) {
      // A failure's text is a message, never a context line or a format.
      const size_t length = std::strlen(failure);
      if (length == 0 || failure[length - 1] == '\n' || std::strchr(failure, '%') != nullptr) {
        Fail("failure text is no message");
      }
      if (written) Fail("output written after a failure");
    } else {
      if (!written) Fail("no output after success");
      if (!FileHolds(kOutputName, run.image.bytes, static_cast<size_t>(run.image.length))) {
        Fail("output differs from the image");
      }
      const std::string finished = Printed(msg::kFinished, kOutputName);
      if (console.text.size() < finished.size() ||
          console.text.compare(console.text.size() - finished.size(), finished.size(), finished) !=
              0) {
        Fail("success does not end with the final message");
      }
    }
  }
  CheckDirectory();
  fs::current_path(gHome, error);
  if (error) Fail("cannot return to the working directory");
  return 0;
}
