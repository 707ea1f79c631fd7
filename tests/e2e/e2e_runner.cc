// Runs the patcher as a separate process on the cases of case files and
// compares its standard output and the files it leaves exactly.
//
// e2e_runner --kresp PATH [--kresp-make PATH] [--prefix CMD]... [--locale NAME] [--allow-crlf]
//            [--skip-tag TAG]... CASE_FILE_OR_DIR...
// e2e_runner --export-json FILE CASE_FILE_OR_DIR...

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "case_json.h"
#include "child_process.h"
#include "fifo.h"

namespace fs = std::filesystem;

namespace {

// CaseRun keeps a reference to this, so it must outlive every run.
struct Options {
  std::string kresp;
  std::string krespMake;
  std::vector<std::string> prefix;
  // The locale of cases that name none.
  std::string locale = "C";
  bool allowCrlf = false;
  std::vector<std::string> skipTags;
  std::vector<std::string> inputs;
  std::string exportJson;  // set: write the cases there instead of running them
};

// Status 2 keeps a wrong command line apart from 1, which stands for failed cases or a failed
// export.
[[noreturn]] void Usage() {
  std::cerr << "usage: e2e_runner --kresp PATH [--kresp-make PATH] [--prefix CMD]... "
               "[--locale NAME] [--allow-crlf] [--skip-tag TAG]... CASE_FILE_OR_DIR...\n"
               "       e2e_runner --export-json FILE CASE_FILE_OR_DIR...\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advancing the loop's own index means a value is not parsed as an option: in "--prefix
    // --prefix" the second word is the value of the first. Each --prefix adds one word, so a
    // wrapper with an argument needs two of them.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--kresp")
      options.kresp = next();
    else if (arg == "--kresp-make")
      options.krespMake = next();
    else if (arg == "--prefix")
      options.prefix.push_back(next());
    else if (arg == "--locale")
      options.locale = next();
    else if (arg == "--allow-crlf")
      options.allowCrlf = true;
    else if (arg == "--skip-tag")
      options.skipTags.push_back(next());
    else if (arg == "--export-json")
      options.exportJson = next();
    else if (arg.rfind("--", 0) == 0)
      Usage();
    else
      options.inputs.push_back(arg);
  }
  // Equal emptiness means both or neither were given, so exactly one of --kresp and --export-json
  // is accepted.
  if (options.kresp.empty() == options.exportJson.empty() || options.inputs.empty()) Usage();
  return options;
}

std::vector<std::string> CaseFiles(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    if (!fs::is_directory(input)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> inDirectory;
    for (const fs::directory_entry& entry : fs::directory_iterator(input)) {
      if (entry.is_regular_file() && entry.path().extension() == ".case") {
        inDirectory.push_back(entry.path().string());
      }
    }
    // The order of directory iteration is unspecified. Sorting within each directory makes runs
    // repeatable while keeping the order of the arguments.
    std::sort(inDirectory.begin(), inDirectory.end());
    files.insert(files.end(), inDirectory.begin(), inDirectory.end());
  }
  return files;
}

// The range is cut at the end of bytes, so a window may reach past it. "A\n" gives "41 0A"; the
// last space is dropped.
std::string Hex(const std::string& bytes, size_t from, size_t count) {
  std::string out;
  char pair[4];
  for (size_t i = from; i < bytes.size() && i < from + count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += pair;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// The text with CR LF at each line end, as the Windows C runtime writes it.
std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Each LF gets a CR even if one precedes it, so "a\r\n" becomes "a\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Offset of the first difference, or npos when equal. With allowCrlf an
// LF of expected may stand as CR LF in actual.
size_t FirstDifference(const std::string& expected, const std::string& actual, bool allowCrlf,
                       size_t* actualAt = nullptr) {
  // i and j drift apart by one for each CR LF accepted. For expected "a\nb" and actual "a\r\nc"
  // with allowCrlf, the CR at 1 is skipped, both LFs match, and the result is 2 with actualAt 3.
  size_t i = 0, j = 0;
  while (i < expected.size() && j < actual.size()) {
    if (allowCrlf && expected[i] == '\n' && actual[j] == '\r' && j + 1 < actual.size() &&
        actual[j + 1] == '\n') {
      ++j;
    }
    if (expected[i] != actual[j]) break;
    ++i;
    ++j;
  }
  if (actualAt != nullptr) *actualAt = j;
  // When one text is the start of the other, the loop ends without a mismatch. "ab" against "abc"
  // therefore returns 2, the size of expected, which callers must not use as an index without a
  // check.
  if (i == expected.size() && j == actual.size()) return std::string::npos;
  return i;
}

// getline gives the same line for "a" and "a\n", so the note about the missing line feed is what
// tells them apart in a report.
std::string Indented(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += "    | " + line + "\n";
  if (!text.empty() && text.back() != '\n') out += "    (no line feed at the end)\n";
  return out;
}

// Chooses how DescribeMismatch prints: hex only, or text passed through the matching converter
// with hex around the difference.
enum Shown { kBytes, kShiftJisText, kUtf8Text };

// Both versions of a mismatch: whole texts when small, then the bytes
// around the first difference.
std::string DescribeMismatch(const std::string& what, const std::string& expected,
                             const std::string& actual, size_t at, size_t actualAt, Shown shown) {
  const bool text = shown != kBytes;
  auto display = shown == kUtf8Text ? Utf8ForDisplay : Cp932ForDisplay;
  std::ostringstream out;
  // at counts in expected and actualAt in actual; they differ once a CR LF was accepted for an LF.
  out << "  " << what << " differs at byte " << at << " (expected " << expected.size()
      << " bytes, got " << actual.size() << ")\n";
  constexpr size_t kWhole = 4096;
  if (text && expected.size() <= kWhole && actual.size() <= kWhole) {
    out << "  expected:\n" << Indented(display(expected));
    out << "  actual:\n" << Indented(display(actual));
  } else if (!text && expected.size() <= 256 && actual.size() <= 256) {
    out << "  expected: " << Hex(expected, 0, expected.size()) << "\n";
    out << "  actual:   " << Hex(actual, 0, actual.size()) << "\n";
    // The whole contents are already shown in hex, so the window below would only repeat them.
    return out.str();
  }
  // The window starts 16 bytes early to give context: at 20 it covers bytes 4 to 51. Below 16 it
  // starts at 0, as the unsigned subtraction would wrap.
  const size_t from = at >= 16 ? at - 16 : 0;
  const size_t actualFrom = actualAt >= 16 ? actualAt - 16 : 0;
  out << "  expected from byte " << from << ": " << Hex(expected, from, 48) << "\n";
  out << "  actual from byte " << actualFrom << ":   " << Hex(actual, actualFrom, 48) << "\n";
  return out.str();
}

// Binary mode keeps line ends as they are on disk, which the exact comparisons depend on.
bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return false;
  bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return true;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // A case can name "a/b.txt" without listing the directory "a" itself.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream stream(path, std::ios::binary);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw std::runtime_error("cannot write " + path.string());
}

fs::path MakeWorkDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("kresp-e2e-" + std::to_string(random()));
    // create_directory returns false for a directory that already exists, so only one made by this
    // very call is used, and two runners cannot share it.
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("cannot make a working directory");
}

// Every name under dir, relative, symbolic links not followed.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    // Directories are listed as well as files, and with '/' as separator, the same form
    // AddWithParents produces.
    names.insert(it->path().lexically_relative(dir).generic_string());
  }
  return names;
}

// For "a/b/c.txt" this adds "a/b/c.txt", "a/b" and "a", since Listing reports directories too.
// Names must be relative: their chain of parents ends in an empty path, which stops the loop.
void AddWithParents(std::set<std::string>& names, const std::string& name) {
  for (fs::path p = fs::path(name).lexically_normal(); !p.empty(); p = p.parent_path()) {
    names.insert(p.generic_string());
  }
}

// Runs one case in a directory of its own: Prepare builds the files, Request describes the child,
// Check compares what it left. Each step adds to failures_ instead of stopping at the first
// difference. The case and options are held by reference and must outlive the object, which is
// meant for a single Run.
class CaseRun {
 public:
  CaseRun(const Case& c, const Options& options) : case_(c), options_(options) {}

  // The failures found, empty when the case passes.
  std::string Run() {
    dir_ = MakeWorkDirectory();
    try {
      Prepare();
      Check(RunChild(Request()));
    } catch (const std::exception& error) {
      // An error while preparing or checking becomes a failure of this case, so the clean-up below
      // still happens and later cases still run.
      failures_ << "  " << error.what() << "\n";
    }
    // Rights must be restored before remove_all, which cannot empty a directory it may not write
    // to. Errors in the clean-up are dropped and do not change the verdict.
    MakeRemovable();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::remove_all(ProgramDirectory(), ignored);
    return failures_.str();
  }

 private:
  void Prepare() {
    for (const std::string& d : case_.directories) fs::create_directories(dir_ / d);
    for (const NamedBytes& f : case_.files) WriteFile(dir_ / f.name, f.bytes);
    for (const Symlink& link : case_.symlinks) {
      fs::create_symlink(link.target, dir_ / link.name);
    }
    for (const std::string& name : case_.fifos) {
      fifos_[name] = std::make_unique<Fifo>((dir_ / name).string());
    }
    // A program name other than "kresp" selects the --kresp-make path. That path may be absent
    // from the command line, in which case just the cases that need it fail.
    const std::string& program = case_.program == "kresp" ? options_.kresp : options_.krespMake;
    if (program.empty()) throw std::runtime_error("no --" + case_.program + " given");
    // The child changes to the case's directory before exec, so a relative path would be looked up
    // in the wrong place.
    patcher_ = fs::absolute(program).string();
    if (case_.unprivileged) {
      // The hand-over reaches only what exists now, so files, links and pipes have to be made
      // before it.
      HandToUnprivilegedUser(dir_.string());
      patcher_ = ProgramForUnprivilegedUser(patcher_, ProgramDirectory().string());
    }
    // Modes come last: a directory made unwritable earlier could refuse the files that belong in
    // it.
    for (const auto& [name, mode] : case_.modes) {
      fs::permissions(dir_ / name, static_cast<fs::perms>(mode));
    }
  }

  // Beside the working directory, so that the case's listing stays its own.
  fs::path ProgramDirectory() const { return dir_.string() + "-program"; }

  // A directory the case made unwritable must not stop the clean-up.
  void MakeRemovable() {
    std::error_code ignored;
    // The top directory comes first, since it must be readable for the walk to begin.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(dir_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      // A directory gets its rights when visited, before the iterator's next step descends into
      // it. Links are left out because permissions would follow them and change a target that may
      // lie outside.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
  }

  ChildRequest Request() const {
    ChildRequest request;
    // The prefix words stand before the patcher, so with a prefix the wrapper is the program
    // started and the patcher is its argument.
    request.argv = options_.prefix;
    request.argv.push_back(patcher_);
    request.argv.insert(request.argv.end(), case_.args.begin(), case_.args.end());
    request.workingDirectory = dir_.string();
    request.stdinBytes = case_.stdinBytes;
    request.keepStdinOpen = case_.keepStdinOpen;
    request.limits = case_.limits;
    request.timeoutSeconds = case_.timeoutSeconds;
    // A case that expects a timeout still has to finish: closing its input lets it end by itself,
    // so its exit status and output can be checked as usual.
    request.endInputAtDeadline = case_.expectTimeout;
    request.unprivileged = case_.unprivileged;
    // A case that names no locale runs in the given one, and speaks Japanese
    // unless it sets KRESP_LANG itself, whatever the machine's settings.
    request.locale = case_.locale.empty() ? options_.locale : case_.locale;
    request.environment = case_.environment;
    const bool choosesLanguage =
        std::any_of(case_.environment.begin(), case_.environment.end(),
                    [](const std::string& set) { return set.rfind("KRESP_LANG=", 0) == 0; });
    // With a locale but no KRESP_LANG in the case, the child gets none at all, as ChildEnvironment
    // drops the inherited one.
    if (case_.locale.empty() && !choosesLanguage) request.environment.push_back("KRESP_LANG=ja");
    request.stdoutTerminal = case_.terminal;
    request.closedDescriptors = case_.closedDescriptors;
    return request;
  }

  void Check(const ChildResult& result) {
    // Nothing ran, so comparing output or files would only add misleading failures.
    if (!result.started) {
      failures_ << "  cannot start the patcher: " << result.startError << "\n";
      return;
    }
    // The order of these tests matters, as only the first that applies is reported. A killed child
    // also has exited false and signal 0, so it must be caught before the signal test. A case with
    // expectTimeout and 5 s passes this chain if the child still runs at 5 s and then, once its
    // input is closed, exits in time with the expected status.
    if (case_.expectTimeout && !result.timedOut) {
      failures_ << "  ended, but should still wait for input after " << case_.timeoutSeconds
                << " s\n";
    } else if (!case_.expectTimeout && result.timedOut) {
      failures_ << "  killed after " << case_.timeoutSeconds << " s without ending\n";
    } else if (result.killed) {
      failures_ << "  killed " << kEndAfterInputSeconds
                << " s after its standard input was closed, without ending\n";
    } else if (!result.exited) {
      failures_ << "  ended by signal " << result.signal << "\n";
    } else if (result.exitStatus != case_.status) {
      failures_ << "  exit status " << result.exitStatus << ", expected " << case_.status << "\n";
    }
    // A wrapper such as wine may write diagnostics of its own there, so
    // under one the expected text need only stand in it.
    if (!options_.prefix.empty()) {
      // With no expected text, whatever appears on standard error under a wrapper is accepted.
      if (!case_.expectedStderr.empty() &&
          result.stderrBytes.find(case_.expectedStderr) == std::string::npos &&
          (!options_.allowCrlf ||
           result.stderrBytes.find(WithCrlf(case_.expectedStderr)) == std::string::npos)) {
        failures_ << "  standard error does not hold the expected text:\n"
                  << Indented(result.stderrBytes);
      }
    } else {
      size_t errorAt = 0;
      const size_t at = FirstDifference(case_.expectedStderr, result.stderrBytes, false, &errorAt);
      if (at != std::string::npos) {
        failures_ << DescribeMismatch("standard error", case_.expectedStderr, result.stderrBytes,
                                      at, errorAt, kShiftJisText);
      }
    }
    size_t actualAt = 0;
    // Standard output is compared in full even under a prefix; allowCrlf loosens only the line
    // ends.
    size_t at =
        FirstDifference(case_.expectedStdout, result.stdoutBytes, options_.allowCrlf, &actualAt);
    if (at != std::string::npos) {
      failures_ << DescribeMismatch("standard output", case_.expectedStdout, result.stdoutBytes, at,
                                    actualAt, case_.outputUtf8 ? kUtf8Text : kShiftJisText);
    }
    CheckFiles();
  }

  void CheckFiles() {
    // The expected names are the union of what the case set up and what it expects. An input that
    // was deleted is thus reported as missing, and a leftover temporary file as unexpected.
    std::set<std::string> expectedNames;
    for (const std::string& d : case_.directories) AddWithParents(expectedNames, d);
    for (const NamedBytes& f : case_.files) AddWithParents(expectedNames, f.name);
    for (const Symlink& link : case_.symlinks) AddWithParents(expectedNames, link.name);
    for (const std::string& name : case_.fifos) AddWithParents(expectedNames, name);
    for (const NamedBytes& f : case_.expectedFiles) AddWithParents(expectedNames, f.name);
    const std::set<std::string> actualNames = Listing(dir_);
    for (const std::string& name : actualNames) {
      if (!expectedNames.count(name)) failures_ << "  unexpected file left: " << name << "\n";
    }
    for (const std::string& name : expectedNames) {
      if (!actualNames.count(name)) failures_ << "  missing file: " << name << "\n";
    }

    for (const NamedBytes& f : case_.expectedFiles) {
      // Pipes are left to CheckFifo, which reads them through their Fifo object instead of opening
      // them as files.
      if (!fifos_.count(f.name)) CompareFile(f, "");
    }
    for (const auto& [name, fifo] : fifos_) CheckFifo(name, *fifo);
    for (const NamedBytes& f : case_.files) {
      // An input with an expected section of the same name was compared above. One without must
      // still hold its original bytes, so a patcher that alters its source is noticed.
      bool replaced = std::any_of(case_.expectedFiles.begin(), case_.expectedFiles.end(),
                                  [&](const NamedBytes& e) { return e.name == f.name; });
      if (!replaced) CompareFile(f, " (should be unchanged)");
    }
    for (const Symlink& link : case_.symlinks) {
      std::error_code error;
      fs::path at = dir_ / link.name;
      // symlink_status looks at the link itself. Following it would miss a link that had been
      // replaced by a regular file.
      if (!fs::is_symlink(fs::symlink_status(at, error))) {
        failures_ << "  " << link.name << " is no longer a symbolic link\n";
      } else if (fs::read_symlink(at, error) != fs::path(link.target)) {
        failures_ << "  " << link.name << " points elsewhere now\n";
      }
    }
    if (case_.noOutputFile) {
      // The output name is the third argument, so a case that sets noOutputFile must have at least
      // three.
      const std::string& output = case_.args[2];
      // A name the case created itself exists without any action of the program, so its presence
      // proves nothing here; its contents are checked above.
      bool given = std::any_of(case_.files.begin(), case_.files.end(),
                               [&](const NamedBytes& f) { return f.name == output; }) ||
                   std::any_of(case_.symlinks.begin(), case_.symlinks.end(),
                               [&](const Symlink& s) { return s.name == output; }) ||
                   fifos_.count(output) != 0;
      std::error_code error;
      // Looking at the entry without following it also finds a dangling link.
      if (!given && fs::exists(fs::symlink_status(dir_ / output, error))) {
        failures_ << "  an output file was written: " << output << "\n";
      }
    }
  }

  void CompareFile(const NamedBytes& expected, const char* note) {
    std::string actual;
    if (!ReadFile(dir_ / expected.name, actual)) {
      failures_ << "  cannot read " << expected.name << note << "\n";
      return;
    }
    // Without allowCrlf both offsets advance together, so at serves for expected and actual alike
    // below.
    size_t at = FirstDifference(expected.bytes, actual, false);
    if (at != std::string::npos) {
      failures_ << DescribeMismatch(expected.name + note, expected.bytes, actual, at, at, kBytes);
    }
  }

  // A named pipe must stay one and hold exactly what its expect section
  // says (nothing without one).
  void CheckFifo(const std::string& name, Fifo& fifo) {
    std::error_code error;
    if (!fs::is_fifo(fs::symlink_status(dir_ / name, error))) {
      failures_ << "  " << name << " is no longer a named pipe\n";
    }
    std::string expected;
    for (const NamedBytes& f : case_.expectedFiles) {
      // With no section for this pipe, expected stays empty, so a single byte read from it is a
      // failure.
      if (f.name == name) expected = f.bytes;
    }
    const std::string actual = fifo.Drain();
    size_t at = FirstDifference(expected, actual, false);
    if (at != std::string::npos) {
      failures_ << DescribeMismatch(name + " (read from the pipe)", expected, actual, at, at,
                                    kBytes);
    }
  }

  const Case& case_;
  const Options& options_;
  fs::path dir_;
  std::string patcher_;  // the executable the child starts
  // Keyed by the name as the case writes it, so lookups from expected files and arguments need the
  // same spelling. The pipes are made in Prepare and kept until CheckFifo has drained them.
  std::map<std::string, std::unique_ptr<Fifo>> fifos_;
  // main takes empty text as a pass, so every problem has to leave a line here.
  std::ostringstream failures_;
};

// All case files are read before the output is opened, so one that cannot be read leaves an
// earlier export untouched.
int ExportJson(const Options& options) {
  std::vector<Case> cases;
  try {
    for (const std::string& file : CaseFiles(options.inputs)) {
      std::vector<Case> ofFile = ReadCaseFile(file);
      cases.insert(cases.end(), ofFile.begin(), ofFile.end());
    }
    std::ofstream out(options.exportJson, std::ios::binary);
    WriteCasesAsJson(out, cases);
    // Written bytes may still sit in the stream's buffer; flushing here brings a full disk to
    // light before success is reported.
    if (!out.flush()) throw std::runtime_error("cannot write " + options.exportJson);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::cout << cases.size() << " cases written to " << options.exportJson << "\n";
  return 0;
}

}  // namespace

// Exports when asked to, otherwise runs the cases one after another. A case file that cannot be
// read counts as one failure and the rest still run. Skipped cases enter neither total, so a run
// in which every case is skipped ends with status 0.
int main(int argc, char** argv) {
  // A child that ends without reading its input must not end the runner.
  std::signal(SIGPIPE, SIG_IGN);
  const Options options = ParseOptions(argc, argv);
  if (!options.exportJson.empty()) return ExportJson(options);
  int passed = 0, failed = 0;
  for (const std::string& file : CaseFiles(options.inputs)) {
    std::vector<Case> cases;
    try {
      cases = ReadCaseFile(file);
    } catch (const std::exception& error) {
      std::cout << "FAIL " << error.what() << "\n";
      ++failed;
      continue;
    }
    for (const Case& c : cases) {
      const std::string name = c.where + ": " + c.title;
      // The iterator points into the case's own tags, so the tag printed is the first of them that
      // was asked to be skipped: tags "a" and "b" with --skip-tag b print [b].
      auto skipped = std::find_first_of(c.tags.begin(), c.tags.end(), options.skipTags.begin(),
                                        options.skipTags.end());
      if (skipped != c.tags.end()) {
        std::cout << "skip " << name << " [" << *skipped << "]\n";
        continue;
      }
      std::string failures = CaseRun(c, options).Run();
      if (failures.empty()) {
        std::cout << "ok   " << name << "\n";
        ++passed;
      } else {
        std::cout << "FAIL " << name << "\n" << failures;
        ++failed;
      }
      // Flushing after each case keeps the results so far visible if a later case hangs or the
      // runner is stopped.
      std::cout.flush();
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
