// The script maker on a pair built from the input, its script then applied
// through the core.
//
// Input: a byte for the IPS reach (255: the real one; otherwise that many
// bytes, so that small pairs need \insert and \write_i too), a byte of
// choices, then the original and a mask separated by the line "====" (the
// bytes "\n====\n"). The modified file is the original with the mask XORed
// over it; where the mask is longer, its bytes are the growth. The choices'
// low bit asks for an IPS file instead of an inline block; the next for a BPS
// file instead of either, whose modified file is turned by a third of its
// length when the third bit is set (moved data) and cut to the mask's length
// when the fourth is (a shorter file).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "line_reader.h"
#include "make_script.h"
#include "memory_file_system.h"
#include "messages.h"
#include "patch_error.h"
#include "run_state.h"
#include "script_runner.h"

namespace kresp {

namespace {

constexpr std::string_view kSeparator = "\n====\n";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_make: %s\n", what);
  std::abort();
}

// Every line ends in CR LF and fits one line piece; no header line reads as
// a command (the header's free text ends at the identity lines, which are
// commands on purpose); data lines hold at most 32 bytes.
void CheckLines(const std::string& script) {
  bool header = true;
  for (size_t at = 0; at < script.size();) {
    const size_t end = script.find("\r\n", at);
    if (end == std::string::npos) Fail("a line without CR LF");
    const std::string_view line(script.data() + at, end - at);
    if (line.size() >= static_cast<size_t>(kLinePieceBytes)) Fail("a line longer than a piece");
    if (line.rfind("\\id_original ", 0) == 0 || line.rfind("\\hash_pre ", 0) == 0) header = false;
    if (header && !line.empty() && (line[0] == '\\' || line[0] == ' ')) {
      Fail("a header line that could read as a command");
    }
    if (line.rfind("\\\\", 0) == 0 && line.size() > 2 + 64) Fail("a data line over 32 bytes");
    at = end + 2;
  }
}

// The IPS file keeps the rules every applier needs: header, records below
// the reach of at most 0xFFFF bytes, no record at 0x454F46, no run-length
// count of 0, the footer and nothing after it.
void CheckIps(const std::vector<uint8_t>& ips, size_t reach) {
  if (ips.size() < 8 || std::memcmp(ips.data(), "PATCH", 5) != 0) Fail("IPS without header");
  size_t at = 5;
  while (ips.size() - at != 3) {
    if (ips.size() - at < 5) Fail("IPS record cut short");
    const size_t offset = ips[at] << 16 | ips[at + 1] << 8 | ips[at + 2];
    size_t size = ips[at + 3] << 8 | ips[at + 4];
    at += 5;
    if (offset >= reach || offset == 0x454F46) Fail("IPS record at a forbidden offset");
    if (size == 0) {
      if (ips.size() - at < 3 || (ips[at] << 8 | ips[at + 1]) == 0) Fail("bad run-length record");
      size = 3;
    }
    if (ips.size() - at < size) Fail("IPS record cut short");
    at += size;
  }
  if (std::memcmp(ips.data() + at, "EOF", 3) != 0) Fail("IPS without footer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  MakeOptions options;
  options.ipsReach = data[0] == 255 ? kIpsReach : data[0];
  const bool bps = (data[1] & 2) != 0;
  if (bps) {
    options.bpsPath = "fix.bps";
  } else if (data[1] & 1) {
    options.ipsPath = "fix.ips";
  }
  options.originalName = "original.bin";
  options.modifiedName = "modified.bin";
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t split = rest.find(kSeparator);
  const std::string_view original = rest.substr(0, split);
  const std::string_view mask =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + kSeparator.size());
  std::vector<uint8_t> before(original.begin(), original.end());
  std::vector<uint8_t> after(std::max(original.size(), mask.size()));
  for (size_t i = 0; i < after.size(); ++i) {
    const uint8_t o = i < original.size() ? static_cast<uint8_t>(original[i]) : 0;
    after[i] = o ^ (i < mask.size() ? static_cast<uint8_t>(mask[i]) : 0);
  }
  if (bps && (data[1] & 4)) {
    std::rotate(after.begin(), after.begin() + static_cast<ptrdiff_t>(after.size() / 3),
                after.end());
  }
  if (bps && (data[1] & 8)) after.resize(mask.size());

  SilentConsole console;
  MadeScript made;
  try {
    made = MakeScript(console, before, after, options);
  } catch (const PatchError& error) {
    if (before.empty() && error.text.ja == msg::kMakeOriginalEmpty.ja) return 0;
    if (bps && after.empty() && error.text.ja == msg::kMakeModifiedEmpty.ja) return 0;
    Fail("refused a pair it must make");
  }
  CheckLines(std::string(ScriptTextOf(made)));
  if (!options.ipsPath.empty()) CheckIps(made.patch, options.ipsReach);
  {
    SilentConsole again;
    const MadeScript second = MakeScript(again, before, after, options);
    if (ScriptTextOf(second) != ScriptTextOf(made) || second.patch != made.patch)
      Fail("not the same bytes again");
  }

  MemoryFileSystem files;
  files.files["original.bin"] = before;
  const std::string_view script = ScriptTextOf(made);
  files.files["fix.kresp"].assign(script.begin(), script.end());
  if (!options.ipsPath.empty()) files.files["fix.ips"] = made.patch;
  if (bps) files.files["fix.bps"] = made.patch;
  Run run(console, files);
  try {
    DoKRESP(run, "original.bin", "fix.kresp", "out.bin");
  } catch (const PatchError&) {
    Fail("the script fails");
  }
  if (files.files["out.bin"] != after) Fail("the script does not give the modified file");
  return 0;
}

}  // namespace kresp
