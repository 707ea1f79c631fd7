// Writes the inputs of the whole-process benchmarks into a directory:
// pseudo-random images, IPS patches and scripts, the same bytes on every run.
//
//   kresp_bench_inputs DIR
//
// Files (the number is the size factor: 2 doubles the input):
//   image12.bin, image16.bin, image32.bin   images of 12, 16 and 32 MiB
//   ips_1.ips/.kresp, ips_2.ips/.kresp      60,000 and 120,000 records on 16 MiB
//   grow.ips/.kresp                         4,096 records growing 12 MiB to 16 MiB
//   write_1.kresp, write_2.kresp            \write_i of 4 and 8 MiB as hex lines
//   hash_16.kresp, hash_32.kresp            \hash_pre and \hash_res that match
//   hex_crlf.kresp, hex_lf.kresp            \write_i of 4 MiB as lines of 64 digits:
//                                           CR LF and upper case, LF and lower case
// Pairs for kresp-make, NAME_a.bin (ORIGINAL) and NAME_b.bin (MODIFIED):
//   scattered16                             16 MiB, 60,000 scattered changes
//   span16                                  16 MiB, one change of 4 MiB from 6 MiB on
//   scattered1                              1 MiB, 3,750 scattered changes
//   every64                                 64 MiB, every byte changed
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_inputs.h"

using namespace bench;

namespace {

std::string directory;

void WriteFile(const std::string& name, const void* bytes, size_t count) {
  const std::string path = directory + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes, 1, count, file) != count || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void WriteFile(const std::string& name, const std::string& text) {
  WriteFile(name, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  directory = argv[1];

  const Bytes image12 = MakeImage(12 * kMiB, 12);
  const Bytes image16 = MakeImage(16 * kMiB, 16);
  const Bytes image32 = MakeImage(32 * kMiB, 32);
  WriteFile("image12.bin", image12.data(), image12.size());
  WriteFile("image16.bin", image16.data(), image16.size());
  WriteFile("image32.bin", image32.data(), image32.size());

  for (int factor : {1, 2}) {
    const std::string n = std::to_string(factor);
    const Bytes ips = MakeScatteredPatch(image16.size(), 60000 * factor, 100 + factor);
    WriteFile("ips_" + n + ".ips", ips.data(), ips.size());
    WriteFile("ips_" + n + ".kresp", "\\ips_o ips_" + n + ".ips\n");
    WriteFile("write_" + n + ".kresp", MakeWriteScript(4 * kMiB * factor, 200 + factor));
  }

  const Bytes grow = MakeGrowingPatch(image12.size(), 4096, 300);
  WriteFile("grow.ips", grow.data(), grow.size());
  WriteFile("grow.kresp", "\\ips_o grow.ips\n");

  WriteFile("hex_crlf.kresp", MakeWriteScript(4 * kMiB, 400, {64, false, true}));
  WriteFile("hex_lf.kresp", MakeWriteScript(4 * kMiB, 401, {64, true, false}));

  WriteFile("hash_16.kresp", MakeHashScript(image16));
  WriteFile("hash_32.kresp", MakeHashScript(image32));

  Bytes original, modified;
  auto writePair = [&](const std::string& name) {
    WriteFile(name + "_a.bin", original.data(), original.size());
    WriteFile(name + "_b.bin", modified.data(), modified.size());
  };
  MakeScatteredPair(16 * kMiB, 60000, 1, original, modified);
  writePair("scattered16");
  MakeSpanPair(16 * kMiB, 6 * kMiB, 4 * kMiB, 500, original, modified);
  writePair("span16");
  MakeScatteredPair(1 * kMiB, 3750, 2, original, modified);
  writePair("scattered1");
  MakeSpanPair(64 * kMiB, 0, 64 * kMiB, 600, original, modified);
  writePair("every64");
  return 0;
}
