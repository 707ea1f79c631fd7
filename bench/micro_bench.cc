// In-process timings of the patcher's hot spots, on generated data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "checksum.h"
#include "dispatcher.h"
#include "image_memory.h"
#include "inline_data.h"
#include "ips.h"
#include "run_state.h"
#include "script_runner.h"

namespace {

constexpr int32_t kMiB = 1 << 20;

class SilentConsole : public Console {
 public:
  void Write(const char*, size_t) override {}
  int ReadByte() override { return -1; }
};

uint64_t NextRandom(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

std::vector<uint8_t> RandomBytes(size_t count, uint64_t seed) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(NextRandom(seed));
  return bytes;
}

void Put24(std::vector<uint8_t>& out, uint32_t value) {
  out.insert(out.end(), {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value)});
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.insert(out.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// One record in eight is run-length; data records carry 1 to 128 bytes.
std::vector<uint8_t> ScatteredPatch(int32_t imageSize, int records) {
  uint64_t seed = 1;
  std::vector<uint8_t> patch = {'P', 'A', 'T', 'C', 'H'};
  for (int i = 0; i < records; ++i) {
    const bool runLength = NextRandom(seed) % 8 == 0;
    const uint32_t size = 1 + static_cast<uint32_t>(NextRandom(seed) % (runLength ? 512 : 128));
    Put24(patch, static_cast<uint32_t>(NextRandom(seed) % (static_cast<uint32_t>(imageSize) - size)));
    if (runLength) {
      Put16(patch, 0);
      Put16(patch, size);
      patch.push_back(static_cast<uint8_t>(NextRandom(seed)));
    } else {
      Put16(patch, size);
      for (uint32_t k = 0; k < size; ++k) patch.push_back(static_cast<uint8_t>(NextRandom(seed)));
    }
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

// Every record starts 256 bytes past the end the one before it left.
std::vector<uint8_t> GrowingPatch(int32_t imageSize, int records) {
  std::vector<uint8_t> patch = {'P', 'A', 'T', 'C', 'H'};
  for (int i = 0; i < records; ++i) {
    Put24(patch, static_cast<uint32_t>(imageSize + i * 1024 + 256));
    Put16(patch, 768);
    patch.insert(patch.end(), 768, static_cast<uint8_t>(i));
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

TargetImage NewImage(const std::vector<uint8_t>& contents) {
  TargetImage image;
  image.bytes = AllocateBlock(contents.size());
  std::memcpy(image.bytes, contents.data(), contents.size());
  image.length = static_cast<int32_t>(contents.size());
  return image;
}

// 16 MiB image, ~60,000 records; the image is already in memory.
void BM_ApplyIpsScattered(benchmark::State& state) {
  const std::vector<uint8_t> contents = RandomBytes(16 * kMiB, 7);
  const std::vector<uint8_t> patch = ScatteredPatch(16 * kMiB, static_cast<int>(state.range(0)));
  TargetImage image = NewImage(contents);
  for (auto _ : state) {
    ApplyIps(image, patch.data(), static_cast<int32_t>(patch.size()));
    benchmark::DoNotOptimize(image.bytes);
  }
  FreeBlock(image.bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(patch.size()));
}
BENCHMARK(BM_ApplyIpsScattered)->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond);

// range(0) MiB image grown by range(1) records of 1 KiB each; every timed
// iteration starts from a fresh block, as a run does.
void BM_ApplyIpsGrowing(benchmark::State& state) {
  const int32_t base = static_cast<int32_t>(state.range(0)) * kMiB;
  const std::vector<uint8_t> contents = RandomBytes(static_cast<size_t>(base), 9);
  const std::vector<uint8_t> patch = GrowingPatch(base, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    TargetImage image = NewImage(contents);
    state.ResumeTiming();
    ApplyIps(image, patch.data(), static_cast<int32_t>(patch.size()));
    benchmark::DoNotOptimize(image.bytes);
    state.PauseTiming();
    FreeBlock(image.bytes);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(patch.size()));
}
BENCHMARK(BM_ApplyIpsGrowing)->Args({12, 4096})->Args({4, 4096})->Args({8, 8192})->Unit(benchmark::kMillisecond);

// The digits of hex data lines carrying dataBytes bytes, 64 to a line, in
// upper case.
std::vector<std::string> HexDigitLines(int64_t dataBytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(dataBytes), 11);
  std::vector<std::string> lines;
  for (int64_t at = 0; at < dataBytes; at += 64) {
    std::string line;
    for (int64_t k = at; k < at + 64; ++k) {
      line += kDigits[data[static_cast<size_t>(k)] >> 4];
      line += kDigits[data[static_cast<size_t>(k)] & 15];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// DoHexLine alone, on lines of 128 digits as the dispatcher passes them.
void BM_DoHexLine(benchmark::State& state) {
  const int64_t dataBytes = state.range(0) * kMiB;
  const std::vector<std::string> lines = HexDigitLines(dataBytes);
  SilentConsole console;
  Run run(console);
  for (auto _ : state) {
    run.data.length = 0;
    for (const std::string& line : lines) DoHexLine(run, line.c_str());
    benchmark::DoNotOptimize(run.data.bytes);
  }
  state.SetBytesProcessed(state.iterations() * dataBytes * 2);
}
BENCHMARK(BM_DoHexLine)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// NormalizeLine alone, on the same lines with their two backslashes.
void BM_NormalizeHexLine(benchmark::State& state) {
  const int64_t dataBytes = state.range(0) * kMiB;
  std::vector<std::string> lines = HexDigitLines(dataBytes);
  for (std::string& line : lines) line.insert(0, "\\\\");
  char buffer[kLinePieceBytes + 1];
  for (auto _ : state) {
    for (const std::string& line : lines) {
      std::memcpy(buffer, line.c_str(), line.size() + 1);
      NormalizeLine(buffer);
    }
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * dataBytes * 2);
}
BENCHMARK(BM_NormalizeHexLine)->Arg(4)->Unit(benchmark::kMillisecond);

// What DoKRESP does for each line of a \write_i block: read, cut the line
// feed, normalize, dispatch; the script comes from a temporary file.
void BM_ScriptOfHexLines(benchmark::State& state) {
  const int64_t dataBytes = state.range(0) * kMiB;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  for (const std::string& line : HexDigitLines(dataBytes)) {
    std::fputs("\\\\", file);
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
  }
  SilentConsole console;
  Run run(console);
  char line[kLinePieceBytes + 1];
  for (auto _ : state) {
    std::rewind(file);
    run.data.length = 0;
    LineReader reader(file);
    while (reader.ReadLine(line)) {
      const size_t length = std::strlen(line);
      if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
      NormalizeLine(line);
      DispatchCommand(run, line);
    }
  }
  std::fclose(file);
  state.SetBytesProcessed(state.iterations() * dataBytes * 2);
}
BENCHMARK(BM_ScriptOfHexLines)->Arg(4)->Unit(benchmark::kMillisecond);

// Bytes per second over a 16 MiB range.
void BM_PseudoHash(benchmark::State& state) {
  const std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(state.range(0)), 13);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PseudoHash(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PseudoHash)->Arg(16 * kMiB)->Arg(32 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
