// In-process timings of the patcher's hot spots, on generated data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "checksum.h"
#include "image_memory.h"
#include "inline_data.h"
#include "ips.h"
#include "kresp_main.h"
#include "line_reader.h"
#include "memory_file_system.h"
#include "run_state.h"
#include "script_runner.h"

namespace kresp {

namespace {

constexpr int32_t kMiB = static_cast<int32_t>(bench::kMiB);

std::vector<uint8_t> RandomBytes(size_t count, uint64_t seed) {
  return bench::MakeImage(count, seed);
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
  const std::vector<uint8_t> patch =
      bench::MakeScatteredPatch(16 * kMiB, static_cast<int>(state.range(0)), 1);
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
  const std::vector<uint8_t> patch =
      bench::MakeGrowingPatch(static_cast<size_t>(base), static_cast<int>(state.range(1)), 1);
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
BENCHMARK(BM_ApplyIpsGrowing)
    ->Args({12, 4096})
    ->Args({4, 4096})
    ->Args({8, 8192})
    ->Unit(benchmark::kMillisecond);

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
  MemoryFileSystem files;
  Run run(console, files);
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

// A whole script of one \write_i block read from memory by DoKRESP, as a
// patcher run reads it: the line reader, normal form, dispatch and data lines.
// Arguments: MiB of data, and 0 for lines of 128 upper-case digits with LF,
// 1 for lines of 64 with CR LF, 2 for lines of 64 lower-case ones with LF.
void BM_ScriptOfHexLines(benchmark::State& state) {
  const size_t dataBytes = static_cast<size_t>(state.range(0)) * bench::kMiB;
  const bench::HexStyle styles[] = {{}, {64, false, true}, {64, true, false}};
  MemoryFileSystem files;
  const std::string script = bench::MakeWriteScript(dataBytes, 11, styles[state.range(1)]);
  files.files["s"].assign(script.begin(), script.end());
  files.files["t"] = RandomBytes(dataBytes + bench::kMiB, 5);
  SilentConsole console;
  for (auto _ : state) {
    Run run(console, files);
    DoKRESP(run, "t", "s", "o");
    benchmark::DoNotOptimize(files.files["o"].data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ScriptOfHexLines)
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Unit(benchmark::kMillisecond);

// A whole run as the browser module makes it (web/bench.mjs times the same):
// a fresh MemoryFileSystem with copies of the inputs, KrespMain, the output
// left in it. The inputs are those kresp_bench_inputs writes as image16.bin
// and ips_1.ips, with the script "\ips_o ips_1.ips" (range 1) or an empty one.
void BM_WholeRunInMemory(benchmark::State& state) {
  const bench::Bytes image = bench::MakeImage(16 * bench::kMiB, 16);
  const bench::Bytes patch = bench::MakeScatteredPatch(image.size(), 60000, 101);
  const std::string script = state.range(0) == 1 ? "\\ips_o ips_1.ips\n" : "";
  const char* const args[] = {"kresp", "image16.bin", "script.kresp", "out.bin"};
  SilentConsole console;
  for (auto _ : state) {
    MemoryFileSystem files;
    files.files["image16.bin"] = image;
    files.files["ips_1.ips"] = patch;
    files.files["script.kresp"].assign(script.begin(), script.end());
    KrespMain(console, files, 4, args);
    if (files.files.count("out.bin") == 0) state.SkipWithError("the run wrote no output");
    benchmark::DoNotOptimize(files.files["out.bin"].data());
  }
}
BENCHMARK(BM_WholeRunInMemory)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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

}  // namespace kresp

BENCHMARK_MAIN();
