// Makes a script with kresp-make for each pair of a table of shapes, once
// inline, once with --ips and once with --bps, and for one pair with each of a table of
// option values at the edges of what the maker takes; checks it with
// kresp-make --check, applies it with kresp, each as a separate process, and
// compares the result with the modified file. Making the same script twice
// must give the same bytes.
//
// maker_roundtrip --kresp PATH --kresp-make PATH

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "messages.h"
#include "tally.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

constexpr size_t kMiB = 1 << 20;
constexpr size_t kIpsReach = 16 * kMiB;

struct Pair {
  Bytes original;
  Bytes modified;
};

struct Shape {
  const char* name;
  std::function<Pair()> make;
};

Bytes Random(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// The original, with each offset's byte inverted.
Pair Changed(Bytes original, const std::vector<size_t>& offsets) {
  Pair pair{original, std::move(original)};
  for (size_t at : offsets) pair.modified[at] = static_cast<char>(~pair.modified[at]);
  return pair;
}

const Shape kShapes[] = {
    {"equal files", [] { return Changed(Random(64 * 1024, 1), {}); }},
    {"one byte changed", [] { return Changed(Random(64 * 1024, 2), {30000}); }},
    {"a change at offset 0", [] { return Changed(Random(4096, 3), {0}); }},
    {"a change at the last byte", [] { return Changed(Random(4096, 4), {4095}); }},
    {"changes at and around 0x454F46",
     [] {
       return Changed(Random(0x454F46 + 100, 5), {0x454F45, 0x454F46, 0x454F47, 0x454F50});
     }},
    {"a change at 0x454F46 alone", [] { return Changed(Random(0x454F46 + 100, 6), {0x454F46}); }},
    {"long runs of one value",
     [] {
       Pair pair{Random(300000, 7), {}};
       pair.modified = pair.original;
       pair.modified.replace(1000, 200000, 200000, '\xAA');  // longer than one record
       pair.modified.replace(250000, 5, 5, '\x00');
       return pair;
     }},
    {"changes 1 to 6 bytes apart",
     [] {
       std::vector<size_t> offsets;
       size_t at = 100;
       for (size_t gap = 1; gap <= 6; ++gap) {
         for (int i = 0; i < 4; ++i, at += gap + 1) offsets.push_back(at);
         at += 64;
       }
       return Changed(Random(8192, 8), offsets);
     }},
    {"scattered changes",
     [] {
       std::mt19937 random(9);
       std::vector<size_t> offsets;
       for (int i = 0; i < 3000; ++i) offsets.push_back(random() % kMiB);
       return Changed(Random(kMiB, 10), offsets);
     }},
    {"growth by 1 byte",
     [] {
       Pair pair{Random(5000, 11), {}};
       pair.modified = pair.original + "\x7f";
       return pair;
     }},
    {"growth by megabytes",
     [] {
       Pair pair{Random(kMiB, 12), {}};
       pair.modified = pair.original + Bytes(kMiB, '\0') + Random(kMiB, 13) + Bytes(kMiB, '\xff');
       pair.modified[10] = 0;
       return pair;
     }},
    {"changes past 16 MiB",
     [] {
       return Changed(Random(kIpsReach + kMiB, 14), {5, kIpsReach - 1, kIpsReach, kIpsReach + 1,
                                                     kIpsReach + 20, kIpsReach + kMiB - 1});
     }},
    {"growth past 16 MiB",
     [] {
       Pair pair{Random(kIpsReach - 100, 15), {}};
       pair.modified = pair.original + Random(300, 16) + Bytes(2 * kMiB, '\x55') + "end";
       return pair;
     }},
    {"a pair of 1 byte",
     [] {
       return Pair{"\x01", "\x02"};
     }},
};

// Options that the maker takes: each must give a script that --check finds
// clean and that gives the modified file back.
struct OptionSet {
  const char* name;
  std::vector<std::string> options;
  std::string ipsName;  // the --ips value, if any
};

const OptionSet kOptionSets[] = {
    {"no option", {}, ""},
    {"an IPS name of every kind of character taken", {}, "a_b-c~d!#$%&'()+,;=@[]^`{}.ips"},
    {"an IPS name beginning with a dot", {}, ".fix"},
    {"an IPS name near a device name", {}, "console.ips"},
    {"comments with capitals, blanks and tabs, shown lowered",
     {"--comment", "MMC3 \xe7\x89\x88 1.0", "--comment", "  Title\t\tScreen  "},
     ""},
    {"a comment of backslashes and a keyword", {"--comment", "\\eod \\\\00 \\include x"}, ""},
    {"a comment of half-width katakana and capitals",
     {"--comment",
      "\xef\xbd\xb1"
      "A\xef\xbe\x9d"
      "B"},
     ""},
    {"the longest comment", {"--comment", std::string(2095, 'W')}, "fix.ips"},
};

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program in dir; the failure found, or an empty string.
std::string Run(const std::vector<std::string>& argv, const fs::path& dir, ChildResult& result) {
  ChildRequest request;
  request.argv = argv;
  request.workingDirectory = dir.string();
  request.timeoutSeconds = 120;
  // The texts are recognised as the Japanese Shift_JIS of messages.h.
  request.locale = std::string("C");
  request.environment.push_back("KRESP_LANG=ja");
  result = RunChild(request);
  if (!result.started) return "cannot start " + argv[0] + ": " + result.startError;
  if (result.timedOut) return argv[0] + " did not end";
  if (!result.exited || result.exitStatus != 0) {
    return argv[0] + " failed (status " + std::to_string(result.exitStatus) + "):\n" +
           result.stdoutBytes;
  }
  return "";
}

// ipsName is the --ips value, if any, or with bps the --bps value.
std::string RoundTrip(const std::string& kresp, const std::string& make, const Pair& pair,
                      const std::vector<std::string>& options, const std::string& ipsName,
                      const fs::path& dir, bool bps = false) {
  WriteFile(dir / "original.bin", pair.original);
  WriteFile(dir / "modified.bin", pair.modified);
  std::vector<std::string> makeArgv = {make};
  makeArgv.insert(makeArgv.end(), options.begin(), options.end());
  if (!ipsName.empty()) makeArgv.insert(makeArgv.end(), {bps ? "--bps" : "--ips", ipsName});
  makeArgv.insert(makeArgv.end(), {"original.bin", "modified.bin", "fix.kresp"});
  ChildResult result;
  if (std::string failure = Run(makeArgv, dir, result); !failure.empty()) return failure;
  const Bytes script = ReadFile(dir / "fix.kresp");
  const Bytes ipsFile = ipsName.empty() ? Bytes() : ReadFile(dir / ipsName);
  if (std::string failure = Run(makeArgv, dir, result); !failure.empty()) return failure;
  if (ReadFile(dir / "fix.kresp") != script ||
      (!ipsName.empty() && ReadFile(dir / ipsName) != ipsFile)) {
    return "the same pair gave another script the second time";
  }
  if (std::string failure = Run({make, "--check", "fix.kresp"}, dir, result); !failure.empty()) {
    return "--check: " + failure;
  }
  if (std::string failure = Run({kresp, "original.bin", "fix.kresp", "out.bin"}, dir, result);
      !failure.empty()) {
    return failure;
  }
  // Both check values must match: the script's and the patcher's agree.
  if (result.stdoutBytes.find(kresp::msg::kHashPreMatch.ja) == std::string::npos ||
      result.stdoutBytes.find(kresp::msg::kHashResMatch.ja) == std::string::npos) {
    return "kresp did not find both check values right";
  }
  if (ReadFile(dir / "out.bin") != pair.modified) return "kresp's output differs from modified";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::string kresp, make;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--kresp") kresp = fs::absolute(argv[i + 1]).string();
    if (option == "--kresp-make") make = fs::absolute(argv[i + 1]).string();
  }
  if (kresp.empty() || make.empty()) {
    std::cerr << "usage: maker_roundtrip --kresp PATH --kresp-make PATH\n";
    return 2;
  }
  const fs::path dir =
      fs::temp_directory_path() / ("kresp-roundtrip-" + std::to_string(std::random_device()()));
  Tally tally;
  auto roundTrip = [&](const Pair& pair, const std::vector<std::string>& options,
                       const std::string& ipsName, bool bps = false) {
    fs::create_directory(dir);
    std::string failure = RoundTrip(kresp, make, pair, options, ipsName, dir, bps);
    fs::remove_all(dir);
    return failure;
  };
  for (const Shape& shape : kShapes) {
    const Pair pair = shape.make();
    for (bool ips : {false, true}) {
      tally.Report(std::string(shape.name) + (ips ? " (--ips)" : " (inline)"),
                   roundTrip(pair, {}, ips ? "fix.ips" : ""));
    }
    tally.Report(std::string(shape.name) + " (--bps)", roundTrip(pair, {}, "fix.bps", true));
  }
  // What BPS alone can make: a shorter file, moved data.
  const Bytes image = Random(70000, 18);
  const Pair bpsPairs[] = {{image, image.substr(0, 1)},
                           {image, image.substr(30000) + image.substr(0, 30000)},
                           {image, image.substr(5, 40000) + Random(100, 19) + image}};
  for (const Pair& pair : bpsPairs) {
    tally.Report("BPS: " + std::to_string(pair.modified.size()) + " bytes from 70000",
                 roundTrip(pair, {"--comment", "BPS fix"}, "fix.bps", true));
  }
  const Pair changed = Changed(Random(4096, 17), {0, 100, 4095});
  for (const OptionSet& set : kOptionSets) {
    tally.Report(set.name, roundTrip(changed, set.options, set.ipsName));
  }
  return tally.Finish();
}
