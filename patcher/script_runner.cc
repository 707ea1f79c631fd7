#include "script_runner.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "dispatcher.h"
#include "image_memory.h"
#include "messages.h"
#include "output_file.h"
#include "patch_error.h"

void FreeBlockDeleter::operator()(uint8_t* block) const { FreeBlock(block); }

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

enum class ReadResult { kOk, kCannotOpen, kCannotRead };

// Reads a whole file into a block of exactly its length, which must be a
// positive signed 32-bit count.
ReadResult ReadWholeFile(const char* path, OwnedBlock& bytes, int32_t& length) {
  OwnedFile file(std::fopen(path, "rb"));
  if (!file) return ReadResult::kCannotOpen;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return ReadResult::kCannotRead;
  long size = std::ftell(file.get());
  if (size <= 0 || size > INT32_MAX) return ReadResult::kCannotRead;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return ReadResult::kCannotRead;
  OwnedBlock block(AllocateBlock(static_cast<size_t>(size)));
  if (!block) return ReadResult::kCannotRead;
  size_t got = std::fread(block.get(), 1, static_cast<size_t>(size), file.get());
  if (got != static_cast<size_t>(size)) return ReadResult::kCannotRead;
  bytes = std::move(block);
  length = static_cast<int32_t>(size);
  return ReadResult::kOk;
}

void LoadTarget(Run& run, const char* path) {
  OwnedBlock bytes;
  int32_t length = 0;
  switch (ReadWholeFile(path, bytes, length)) {
    case ReadResult::kCannotOpen:
      Print(run.console, msg::kTargetCannotOpenContext, path);
      throw PatchError{msg::kTargetCannotOpen};
    case ReadResult::kCannotRead:
      throw PatchError{msg::kTargetCannotRead};
    case ReadResult::kOk:
      break;
  }
  FreeBlock(run.image.bytes);
  run.image.bytes = bytes.release();
  run.image.length = length;
}

void WriteOutput(Run& run, const char* path) {
  if (!ReplaceFileWith(path, run.image.bytes, static_cast<size_t>(run.image.length))) {
    Print(run.console, msg::kOutputCannotWriteContext, path);
    throw PatchError{msg::kOutputCannotWrite};
  }
  Print(run.console, msg::kFinished, path);
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Bytes that need no more than lowering: all but the end, blanks, tabs and
// the first bytes of two-byte characters (0x80 and above).
constexpr std::array<bool, 256> kOrdinaryByte = [] {
  std::array<bool, 256> ordinary{};
  for (int c = 1; c < 0x80; ++c) ordinary[c] = c != ' ' && c != '\t';
  return ordinary;
}();

// Each byte with ASCII capitals lowered.
constexpr std::array<char, 256> kLowered = [] {
  std::array<char, 256> lowered{};
  for (int c = 0; c < 256; ++c) {
    lowered[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  return lowered;
}();

}  // namespace

int LineReader::Refill() {
  if (ended_) return -1;
  filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
  position_ = 0;
  if (filled_ == 0) {
    // A failing read is no end of the script: taking it for one would write
    // a half-patched image and report success.
    if (std::ferror(file_)) throw PatchError{msg::kScriptCannotRead};
    ended_ = true;
    return -1;
  }
  return buffer_[position_++];
}

int LineReader::RawByte() {
  if (hasPending_) {
    hasPending_ = false;
    return pending_;
  }
  return position_ < filled_ ? buffer_[position_++] : Refill();
}

int LineReader::NextByte() {
  int c = RawByte();
  if (c == 0x1A) {
    ended_ = true;
    filled_ = position_ = 0;
    return -1;
  }
  if (c == '\r') {
    int next = RawByte();
    if (next == '\n') return '\n';
    pending_ = next;
    hasPending_ = true;
  }
  return c;
}

bool LineReader::ReadLine(char* line) {
  int count = 0;
  while (count < kLinePieceBytes) {
    // Plain bytes straight from the buffer; a CR or a Ctrl-Z needs NextByte.
    if (!hasPending_) {
      const size_t available = std::min(filled_ - position_, size_t{kLinePieceBytes} - count);
      const unsigned char* from = buffer_ + position_;
      size_t n = 0;
      while (n < available && from[n] != '\n' && from[n] != '\r' && from[n] != 0x1A) ++n;
      const bool lineFeed = n < available && from[n] == '\n';
      if (lineFeed) ++n;
      std::memcpy(line + count, from, n);
      position_ += n;
      count += static_cast<int>(n);
      if (lineFeed) break;
      if (count == kLinePieceBytes) break;
    }
    int c = NextByte();
    if (c < 0) break;
    line[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[count] = '\0';
  return count > 0;
}

void NormalizeLine(char* line) {
  // One pass that copies each kept byte down to its place: the same as
  // closing every run of blanks by moving the rest of the line down, without
  // moving the rest once per run.
  const char* in = line;
  char* out = line;
  char* runStart = nullptr;  // where the open run of blanks and tabs began
  for (;;) {
    const char* ordinaryFrom = in;
    while (kOrdinaryByte[static_cast<unsigned char>(*in)]) {
      *out++ = kLowered[static_cast<unsigned char>(*in++)];
    }
    if (in != ordinaryFrom) runStart = nullptr;
    const char c = *in++;
    if (c == '\0') break;
    if (IsBlankOrTab(c)) {
      if (runStart == nullptr) {
        runStart = out;
        *out++ = ' ';
      }
      continue;
    }
    // The first byte of a two-byte character: the second is taken as it is.
    runStart = nullptr;
    *out++ = c;
    if (*in == '\0') break;  // a lone first byte ends the line
    *out++ = *in++;
  }
  // Blanks and tabs at the end of the line vanish.
  *(runStart != nullptr ? runStart : out) = '\0';
}

LoadedFile LoadWholeFile(Run& run, const char* path) {
  LoadedFile loaded;
  switch (ReadWholeFile(path, loaded.bytes, loaded.length)) {
    case ReadResult::kCannotOpen:
      Print(run.console, msg::kLoadCannotOpenContext, path);
      throw PatchError{msg::kLoadCannotOpen};
    case ReadResult::kCannotRead:
      Print(run.console, msg::kLoadCannotReadContext, path);
      throw PatchError{msg::kLoadCannotRead};
    case ReadResult::kOk:
      break;
  }
  return loaded;
}

int32_t DoKRESP(Run& run, int32_t depth, const char* targetPath,
                const char* scriptPath, const char* outputPath) {
  if (depth == 0) LoadTarget(run, targetPath);
  if (depth > kMaxIncludeDepth) throw PatchError{msg::kIncludeTooDeep};

  static constexpr char kInclude[] = "\\include ";
  static constexpr size_t kIncludeLength = sizeof kInclude - 1;
  {
    OwnedFile script(std::fopen(scriptPath, "rb"));
    if (!script) throw PatchError{msg::kScriptCannotOpen};
    // The reader's buffer and the line are this level's own; the line stays
    // valid while a nested level runs.
    auto reader = std::make_unique<LineReader>(script.get());
    char line[kLinePieceBytes + 1];
    while (reader->ReadLine(line)) {
      size_t length = std::strlen(line);
      if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
      NormalizeLine(line);
      if (std::strncmp(line, kInclude, kIncludeLength) == 0) {
        DoKRESP(run, depth + 1, nullptr, line + kIncludeLength, nullptr);
      } else {
        DispatchCommand(run, line);
      }
    }
  }
  if (depth == 0) WriteOutput(run, outputPath);
  return 0;
}
