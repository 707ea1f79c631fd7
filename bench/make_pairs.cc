// Writes a seeded pair of images and the UPS patch between them, for the
// apply benchmark and the comparison with other patchers:
//
//   kresp_make_pairs DIR KIND MIB SEED
//
// DIR/a.bin is MIB MiB of pseudo-random bytes; DIR/b.bin is made from it by
// KIND; DIR/b.ups leads from a.bin to b.bin (the tests' own UPS writer).
//   edits   about 2,000 runs of 1 to 64 bytes changed in place
//   grow    the edits, 64 KiB inserted at a third and an eighth appended
//   shrink  the edits, a sixteenth cut out at a quarter and the last eighth
//   moved   the image's 64 KiB blocks in another order, a few edited
// The same arguments give the same bytes on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_inputs.h"
#include "patch_encoders.h"

using namespace bench;

namespace {

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void Edit(std::string& image, Random& random, int runs) {
  if (image.empty()) return;
  for (int i = 0; i < runs; ++i) {
    const size_t at = random.Below(static_cast<uint32_t>(image.size()));
    const size_t length = std::min<size_t>(1 + random.Below(64), image.size() - at);
    for (size_t j = 0; j < length; ++j) image[at + j] = static_cast<char>(random.Next());
  }
}

std::string Modified(const std::string& kind, const std::string& original, Random& random) {
  std::string image = original;
  const size_t size = image.size();
  if (kind == "moved") {
    constexpr size_t kBlock = 64 << 10;
    std::string moved;
    const size_t blocks = size / kBlock;
    for (size_t i = 0; i < blocks; ++i) {
      const size_t from = (i * 7919 + 13) % blocks;
      moved += image.substr(from * kBlock, kBlock);
    }
    moved += image.substr(blocks * kBlock);
    Edit(moved, random, 200);
    return moved;
  }
  Edit(image, random, 2000);
  if (kind == "grow") {
    image.insert(size / 3, Text(MakeImage(64 << 10, random.Next())));
    image += Text(MakeImage(size / 8, random.Next()));
  } else if (kind == "shrink") {
    image.erase(size / 4, size / 16);
    image.resize(image.size() - size / 8);
  } else if (kind != "edits") {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    std::exit(2);
  }
  return image;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kresp_make_pairs DIR KIND MIB SEED\n");
    return 2;
  }
  const std::string directory = argv[1];
  const std::string kind = argv[2];
  const size_t size = std::strtoull(argv[3], nullptr, 10) * kMiB;
  const uint64_t seed = std::strtoull(argv[4], nullptr, 10);
  Random random(seed * 2654435761u + 1);
  const std::string original = Text(MakeImage(size, random.Next()));
  const std::string modified = Modified(kind, original, random);
  WriteFile(directory + "/a.bin", original);
  WriteFile(directory + "/b.bin", modified);
  WriteFile(directory + "/b.ups", kresp::test::EncodeUps(original, modified));
  return 0;
}
