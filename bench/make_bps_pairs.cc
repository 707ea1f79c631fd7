// Writes the BPS maker's pairs (bps_pairs.h) at full size into a directory:
// NAME_a.bin (ORIGINAL) and NAME_b.bin (MODIFIED) for each.
//
//   kresp_bps_pairs DIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bps_pairs.h"

namespace {

void WriteFile(const std::string& path, const bench::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kresp_bps_pairs DIR\n");
    return 2;
  }
  for (const std::string& name : bench::BpsPairNames()) {
    const bench::BpsPair pair = bench::MakeBpsPair(name, 0);
    WriteFile(std::string(argv[1]) + "/" + name + "_a.bin", pair.original);
    WriteFile(std::string(argv[1]) + "/" + name + "_b.bin", pair.modified);
  }
  return 0;
}
