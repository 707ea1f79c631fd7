// In-process timings of the IPS encoder, beside the greedy one, on a
// 16 MiB pair; the patch size is the "patch_bytes" counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_inputs.h"
#include "greedy_ips.h"
#include "ips_encoder.h"

namespace {

constexpr size_t kImageBytes = 16 << 20;

template <std::vector<uint8_t> (*Encode)(std::span<const uint8_t>, std::span<const uint8_t>)>
void Measure(benchmark::State& state, const std::vector<uint8_t>& original,
             const std::vector<uint8_t>& modified) {
  size_t patchBytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> patch = Encode(original, modified);
    patchBytes = patch.size();
    benchmark::DoNotOptimize(patch.data());
  }
  state.counters["patch_bytes"] = static_cast<double>(patchBytes);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(modified.size()));
}

std::vector<uint8_t> Optimal(std::span<const uint8_t> original, std::span<const uint8_t> modified) {
  return kresp::EncodeIps(original, modified);
}

// range(0) changes scattered over 16 MiB.
template <auto Encode>
void BM_Scattered(benchmark::State& state) {
  std::vector<uint8_t> original, modified;
  bench::MakeScatteredPair(kImageBytes, static_cast<int>(state.range(0)), 1, original, modified);
  Measure<Encode>(state, original, modified);
}
BENCHMARK(BM_Scattered<Optimal>)
    ->Name("BM_EncodeIpsScattered")
    ->Arg(60000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scattered<GreedyEncodeIps>)
    ->Name("BM_GreedyEncodeIpsScattered")
    ->Arg(60000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond);

// Every byte changed: one cluster over the whole image, the encoder's worst
// case for time and memory.
template <auto Encode>
void BM_AllChanged(benchmark::State& state) {
  std::vector<uint8_t> original, modified;
  bench::MakeScatteredPair(kImageBytes, 0, 2, original, modified);
  for (uint8_t& b : modified) b = static_cast<uint8_t>(~b);
  Measure<Encode>(state, original, modified);
}
BENCHMARK(BM_AllChanged<Optimal>)->Name("BM_EncodeIpsAllChanged")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllChanged<GreedyEncodeIps>)
    ->Name("BM_GreedyEncodeIpsAllChanged")
    ->Unit(benchmark::kMillisecond);

}  // namespace
