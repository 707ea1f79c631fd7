// Whole-process figures of the IPS encoder: run under /usr/bin/time -v for
// the peak memory, where "none" gives the baseline of the two loaded files.
//
//   kresp_encode_bench make ORIGINAL MODIFIED
//       writes the benchmark pair: 16 MiB, 60,000 scattered changes
//   kresp_encode_bench none|optimal|greedy ORIGINAL MODIFIED PATCH
//       loads both files, encodes them (not with "none"), writes the patch and
//       prints its size and the encoding time, wall and CPU
//   kresp_encode_bench check ORIGINAL MODIFIED PATCH
//       applies the patch to ORIGINAL with the patcher's applier and compares
//       the result with MODIFIED
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "greedy_ips.h"
#include "image_memory.h"
#include "ips.h"
#include "ips_encoder.h"
#include "patch_error.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Load(const char* path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  bytes.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
}

bool Save(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

int Usage() {
  std::fprintf(stderr,
               "usage: kresp_encode_bench make ORIGINAL MODIFIED\n"
               "       kresp_encode_bench none|optimal|greedy|check ORIGINAL MODIFIED PATCH\n");
  return 2;
}

// Whether ORIGINAL patched gives MODIFIED, for a MODIFIED of 16 MiB at most.
bool Check(const Bytes& original, const Bytes& modified, const Bytes& patch) {
  kresp::TargetImage image;
  image.bytes = kresp::AllocateBlock(original.size());
  std::memcpy(image.bytes, original.data(), original.size());
  image.length = static_cast<int32_t>(original.size());
  bool same = false;
  try {
    kresp::ApplyIps(image, patch.data(), static_cast<int32_t>(patch.size()));
    same = Bytes(image.bytes, image.bytes + image.length) == modified;
  } catch (const kresp::PatchError&) {
  }
  kresp::FreeBlock(image.bytes);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  Bytes original, modified;
  if (mode == "make" && argc == 4) {
    bench::MakeScatteredPair(16 << 20, 60000, 1, original, modified);
    return Save(argv[2], original) && Save(argv[3], modified) ? 0 : 1;
  }
  if (argc != 5 || (mode != "none" && mode != "optimal" && mode != "greedy" && mode != "check")) {
    return Usage();
  }
  if (!Load(argv[2], original) || !Load(argv[3], modified)) {
    std::fprintf(stderr, "cannot read the pair\n");
    return 1;
  }
  Bytes patch;
  if (mode == "check") {
    if (!Load(argv[4], patch)) return 1;
    const bool same = Check(original, modified, patch);
    std::printf("%s\n", same ? "patch gives MODIFIED" : "patch does NOT give MODIFIED");
    return same ? 0 : 1;
  }
  // CPU time beside wall time, since the machine may be shared.
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t startCpu = std::clock();
  if (mode == "optimal") patch = kresp::EncodeIps(original, modified);
  if (mode == "greedy") patch = GreedyEncodeIps(original, modified);
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%s: %zu patch bytes, %.1f ms, CPU %.1f ms\n", mode.c_str(), patch.size(),
              took.count(), cpuMs);
  return Save(argv[4], patch) ? 0 : 1;
}
