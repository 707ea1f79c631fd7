// Script reading, NormalizeLine and hex data lines, checked against the
// reading rules, the rules of the line's normal form and of "%02X" stepping
// by two characters.
//
// Input: one script line; its bytes up to the first NUL are the line. The
// whole input is also read as a script, handed to the reader in short reads
// whose sizes the input sets, and each line read goes through the runner's
// fast way for data lines and through the plain way, which must agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "inline_data.h"
#include "keywords.h"
#include "line_reader.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "patch_error.h"
#include "run_state.h"

namespace kresp {

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_lines: %s\n", what);
  std::abort();
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsLead(unsigned char c) { return c >= 0x80; }

// The normal form built afresh: every run of blanks and tabs is one blank
// unless it ends the line, capitals are lowered, and a high-bit byte takes
// the byte after it along untouched.
std::string NormalFormModel(const std::string& line) {
  std::string out;
  bool inRun = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (IsBlank(c)) {
      inRun = true;
      continue;
    }
    if (inRun) out += ' ';
    inRun = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    if (IsLead(c) && i + 1 < line.size()) out += line[++i];
  }
  return out;
}

// The stated properties, taken from the text alone: the length never grows,
// no blank or tab stands as a character of its own except single blanks
// between others, no capital stands as one, and every high-bit byte of the
// line still has its following byte behind it.
void CheckNormalForm(const std::string& in, const std::string& out) {
  if (out.size() > in.size()) Fail("normalized line grew");
  bool previousBlank = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == '\t') Fail("tab left in normal form");
    if (c == ' ' && (previousBlank || i + 1 == out.size())) Fail("blank run or trailing blank");
    if (c >= 'A' && c <= 'Z') Fail("capital left in normal form");
    previousBlank = c == ' ';
    if (IsLead(c) && i + 1 < out.size()) {
      ++i;
      previousBlank = false;
    }
  }
  std::string pairs, keptPairs;
  for (size_t i = 0; i < in.size(); ++i) {
    if (IsBlank(static_cast<unsigned char>(in[i]))) continue;
    if (IsLead(static_cast<unsigned char>(in[i])) && i + 1 < in.size()) pairs += in.substr(i++, 2);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsLead(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
      keptPairs += out.substr(i++, 2);
  }
  if (pairs != keptPairs) Fail("two-byte characters changed");
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool IsScanWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct HexOutcome {
  std::vector<uint8_t> bytes;
  std::optional<size_t> failedAt;
};

// "%02X" at every second position: white space skipped, then the two
// characters it may take decide: a sign and a digit, two digits, or one
// digit; a bare 0x prefix or no digit converts nothing.
HexOutcome HexLineModel(const std::string& text) {
  HexOutcome outcome;
  for (size_t at = 0; at < text.size(); at += 2) {
    size_t q = at;
    while (q < text.size() && IsScanWhite(text[q])) ++q;
    const char c0 = q < text.size() ? text[q] : '\0';
    const char c1 = q + 1 < text.size() ? text[q + 1] : '\0';
    int value;
    if ((c0 == '+' || c0 == '-') && IsHex(c1)) {
      value = c0 == '-' ? -HexValue(c1) : HexValue(c1);
    } else if (c0 == '0' && (c1 == 'x' || c1 == 'X')) {
      outcome.failedAt = at;
      return outcome;
    } else if (IsHex(c0)) {
      value = IsHex(c1) ? HexValue(c0) * 16 + HexValue(c1) : HexValue(c0);
    } else {
      outcome.failedAt = at;
      return outcome;
    }
    outcome.bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  }
  return outcome;
}

void CheckHexLine(Run& run, MemoryConsole& console, const std::string& text) {
  DoData(run.data);
  console.output.clear();
  const char* error = nullptr;
  try {
    DoHexLine(run, text.c_str());
  } catch (const PatchError& e) {
    error = e.text.ja;
  }
  const HexOutcome expected = HexLineModel(text);
  if (expected.failedAt.has_value()) {
    if (error != msg::kBadArguments.ja) Fail("hex line should have failed");
    if (console.output != "\\" + text.substr(*expected.failedAt) + "\n")
      Fail("context line differs");
  } else if (error != nullptr || !console.output.empty()) {
    Fail("hex line should have succeeded");
  }
  const DataBuffer& data = run.data;
  if (static_cast<size_t>(data.length) != expected.bytes.size() ||
      (data.length > 0 &&
       std::memcmp(data.bytes.get(), expected.bytes.data(), expected.bytes.size()) != 0)) {
    Fail("hex line bytes differ");
  }
}

// The reading rules byte by byte: CR LF reads as LF, a Ctrl-Z ends the
// script, and a line is cut into pieces of kLinePieceBytes bytes.
std::vector<std::string> ReadModel(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == 0x1A) break;
    if (c == '\r' && i + 1 < size && data[i + 1] == '\n') c = data[++i];
    line += c;
    if (c == '\n' || line.size() == kLinePieceBytes) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The input as a file that answers each read with at most a few bytes, the
// counts taken from the input itself, so that lines, CR LF pairs and pieces
// fall across the reader's refills in every way.
class ShortReadFile : public InputFile {
 public:
  ShortReadFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ptrdiff_t Read(uint8_t* buffer, size_t count) override {
    const size_t most = 1 + (size_ == 0 ? 0 : data_[reads_++ % size_] % 67);
    const size_t n = std::min({count, most, size_ - at_});
    if (n > 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<ptrdiff_t>(n);
  }
  int64_t Length() override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t reads_ = 0;
};

// What the plain way makes of a line read (its LF removed): the bytes a data
// line appends, or nullopt for a line that is no data line or fails.
std::optional<std::vector<uint8_t>> PlainDataLine(Run& run, std::string line) {
  NormalizeLine(line.data());
  CommandLine command;
  if (!MatchKeyword(line.c_str(), command) || command.keyword != Keyword::kDataLine) {
    return std::nullopt;
  }
  DoData(run.data);
  try {
    DoHexLine(run, command.args);
  } catch (const PatchError&) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(run.data.bytes.get(), run.data.bytes.get() + run.data.length);
}

void CheckScriptReading(Run& run, MemoryConsole& console, const uint8_t* data, size_t size) {
  ShortReadFile file(data, size);
  auto reader = std::make_unique<LineReader>(file);
  const std::vector<std::string> expected = ReadModel(data, size);
  std::vector<char> line(kLinePieceBytes + 1);
  size_t index = 0;
  while (size_t length = reader->ReadLine(line.data())) {
    if (index == expected.size() || std::string(line.data(), length) != expected[index]) {
      Fail("line read differs from the reading rules");
    }
    if (line[length] != '\0') Fail("line read is not terminated");
    ++index;
    // The runner's own steps: cut the LF, then the fast way for data lines.
    if (line[length - 1] == '\n') line[--length] = '\0';
    DoData(run.data);
    console.output.clear();
    const bool taken = DoHexDigitsLine(run.data, line.data(), length);
    if (!console.output.empty()) Fail("fast data line printed something");
    if (taken) {
      const std::vector<uint8_t> fast(run.data.bytes.get(), run.data.bytes.get() + run.data.length);
      if (PlainDataLine(run, std::string(line.data())) != fast) {
        Fail("fast data line differs from the plain way");
      }
    } else if (run.data.length != 0) {
      Fail("a line left to the plain way was partly taken");
    }
  }
  if (index != expected.size()) Fail("fewer lines read than the reading rules give");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One run for the process: DoData empties its buffer before every line.
  static MemoryConsole console;
  static MemoryFileSystem files;
  static Run run(console, files);

  const std::string in(reinterpret_cast<const char*>(data),
                       strnlen(reinterpret_cast<const char*>(data), size));
  std::vector<char> line(in.begin(), in.end());
  line.push_back('\0');
  NormalizeLine(line.data());
  const std::string out(line.data());
  CheckNormalForm(in, out);
  if (out != NormalFormModel(in)) Fail("normal form differs from the model");

  CheckHexLine(run, console, out);
  CheckScriptReading(run, console, data, size);
  return 0;
}

}  // namespace kresp
