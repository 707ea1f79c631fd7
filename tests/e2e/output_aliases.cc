// Runs kresp and kresp-make with an output that names one of the files the
// run reads, in each way a path can name a file: the same string, "./", an
// absolute path, "..", a symbolic link and a hard link. Every such run must
// be refused with status 1 and leave every file as it was, except that
// kresp's output may be its target while the run reads the target only as
// its target.
//
// output_aliases --kresp PATH --kresp-make PATH [--prefix WORD]... [--windows]
//
// --windows: the programs are the Windows ones under Wine, to which a
// symbolic link of the host is a file of its own, replaced like any other.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "tally.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

struct Alias {
  const char* name;
  // Makes what the alias needs in dir and returns the path that names file.
  std::string (*make)(const fs::path& dir, const std::string& file);
};

const Alias kAliases[] = {
    {"the same string", [](const fs::path&, const std::string& file) { return file; }},
    {"./", [](const fs::path&, const std::string& file) { return "./" + file; }},
    {"an absolute path",
     [](const fs::path& dir, const std::string& file) { return (dir / file).string(); }},
    {"..",
     [](const fs::path& dir, const std::string& file) {
       fs::create_directory(dir / "sub");
       return "sub/../" + file;
     }},
    {"a symbolic link",
     [](const fs::path& dir, const std::string& file) {
       fs::create_symlink(file, dir / "alias");
       return std::string("alias");
     }},
    {"a hard link",
     [](const fs::path& dir, const std::string& file) {
       fs::create_hard_link(dir / file, dir / "alias");
       return std::string("alias");
     }},
};

constexpr char kIps[] =
    "PATCH\x00\x00\x01\x00\x01\x7f"
    "EOF";

struct Run {
  const char* name;
  bool maker;
  Files files;
  std::vector<std::string> args;  // "@" stands for the alias of aliased
  std::string aliased;
  int status;
  std::string written;  // what the aliased file holds afterwards, when the run is allowed
};

const Run kRuns[] = {
    {"kresp: the output is the script",
     false,
     {{"target.bin", "abc"}, {"script.kresp", "\\exor 0 1\n"}},
     {"target.bin", "script.kresp", "@"},
     "script.kresp",
     1,
     ""},
    {"kresp: the output is an included script",
     false,
     {{"target.bin", "abc"},
      {"script.kresp", "\\include inc.kresp\n"},
      {"inc.kresp", "\\exor 0 1\n"}},
     {"target.bin", "script.kresp", "@"},
     "inc.kresp",
     1,
     ""},
    {"kresp: the output is an IPS file the script applies",
     false,
     {{"target.bin", "abc"},
      {"script.kresp", "\\ips_o patch.ips\n"},
      {"patch.ips", std::string(kIps, sizeof kIps - 1)}},
     {"target.bin", "script.kresp", "@"},
     "patch.ips",
     1,
     ""},
    {"kresp: the output is a data file the script writes from",
     false,
     {{"target.bin", "abc"}, {"script.kresp", "\\write_o data.bin 0 -1\n"}, {"data.bin", "xy"}},
     {"target.bin", "script.kresp", "@"},
     "data.bin",
     1,
     ""},
    {"kresp: the output may be the target",
     false,
     {{"target.bin", "abc"}, {"script.kresp", "\\exor 0 1\n"}},
     {"target.bin", "script.kresp", "@"},
     "target.bin",
     0,
     "\x9e"
     "bc"},
    {"kresp: the target is the script too",
     false,
     {{"script.kresp", "\\exor 0 1\n"}},
     {"script.kresp", "script.kresp", "@"},
     "script.kresp",
     1,
     ""},
    {"kresp: the target is an IPS file the script applies too",
     false,
     {{"t.ips", std::string(kIps, sizeof kIps - 1)}, {"io.kresp", "\\ips_o t.ips\n"}},
     {"t.ips", "io.kresp", "@"},
     "t.ips",
     1,
     ""},
    {"kresp-make: the script is the original",
     true,
     {{"a.bin", "abc"}, {"mod.bin", "abd"}},
     {"a.bin", "mod.bin", "@"},
     "a.bin",
     1,
     ""},
    {"kresp-make: the script is the modified file",
     true,
     {{"a.bin", "abc"}, {"mod.bin", "abd"}},
     {"a.bin", "mod.bin", "@"},
     "mod.bin",
     1,
     ""},
    {"kresp-make: the IPS file is the original",
     true,
     {{"a.bin", "abc"}, {"mod.bin", "abd"}},
     {"--ips", "@", "a.bin", "mod.bin", "fix.kresp"},
     "a.bin",
     1,
     ""},
    {"kresp-make: the IPS file is the script",
     true,
     {{"a.bin", "abc"}, {"mod.bin", "abd"}, {"x.ips", "old"}},
     {"--ips", "x.ips", "a.bin", "mod.bin", "@"},
     "x.ips",
     1,
     ""},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Files Snapshot(const fs::path& dir) {
  Files files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) {
      files[entry.path().lexically_relative(dir).string()] =
          entry.is_symlink() ? "-> " + fs::read_symlink(entry).string() : ReadFile(entry.path());
    }
  }
  return files;
}

// The failure found, or an empty string.
std::string Check(const Run& run, const Alias& alias, const std::vector<std::string>& program,
                  bool windows, const fs::path& dir) {
  for (const auto& [name, bytes] : run.files) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  ChildRequest request;
  request.argv = program;
  for (const std::string& arg : run.args) {
    request.argv.push_back(arg == "@" ? alias.make(dir, run.aliased) : arg);
  }
  request.workingDirectory = dir.string();
  request.timeoutSeconds = 120;
  Files expected = Snapshot(dir);
  if (run.status == 0) {
    // A new file takes the place of the name written: a hard link then
    // parts from the file, a symbolic link is followed.
    const bool hardLink = alias.make == kAliases[std::size(kAliases) - 1].make;
    const bool symbolicLink = alias.make == kAliases[std::size(kAliases) - 2].make;
    expected[hardLink || (symbolicLink && windows) ? "alias" : run.aliased] = run.written;
  }
  const ChildResult result = RunChild(request);
  if (!result.started) return "cannot start: " + result.startError;
  if (!result.exited) return "did not end by itself";
  std::string failure;
  if (result.exitStatus != run.status) {
    failure += "exit status " + std::to_string(result.exitStatus) + ", expected " +
               std::to_string(run.status) + "; ";
  }
  const Files after = Snapshot(dir);
  for (const auto& [name, bytes] : after) {
    if (expected.count(name) == 0) failure += name + " was left; ";
  }
  for (const auto& [name, bytes] : expected) {
    if (after.count(name) == 0) {
      failure += name + " is gone; ";
    } else if (after.at(name) != bytes) {
      failure += name + " changed; ";
    }
  }
  return failure;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kresp, make;
  std::vector<std::string> prefix;
  bool windows = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--windows") {
      windows = true;
      continue;
    }
    if (i + 1 == argc) break;
    if (option == "--kresp") kresp = fs::absolute(argv[i + 1]).string();
    if (option == "--kresp-make") make = fs::absolute(argv[i + 1]).string();
    if (option == "--prefix") prefix.push_back(argv[i + 1]);
    ++i;
  }
  if (kresp.empty() || make.empty()) {
    std::cerr << "usage: output_aliases --kresp PATH --kresp-make PATH [--prefix WORD]... "
                 "[--windows]\n";
    return 2;
  }
  const fs::path dir =
      fs::temp_directory_path() / ("kresp-aliases-" + std::to_string(std::random_device()()));
  Tally tally;
  for (const Run& run : kRuns) {
    for (const Alias& alias : kAliases) {
      std::vector<std::string> program = prefix;
      program.push_back(run.maker ? make : kresp);
      fs::create_directory(dir);
      const std::string failure = Check(run, alias, program, windows, dir);
      fs::remove_all(dir);
      const std::string name = std::string(run.name) + ", named through " + alias.name;
      tally.Report(name, failure);
    }
  }
  return tally.Finish();
}
