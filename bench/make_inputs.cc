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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = 1 << 20;

using Bytes = std::vector<uint8_t>;

// xorshift64*: fixed seed, so the inputs never change between runs.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  uint32_t Below(uint32_t limit) { return static_cast<uint32_t>(Next() % limit); }

 private:
  uint64_t state_;
};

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

Bytes MakeImage(size_t size, uint64_t seed) {
  Bytes image(size);
  Random random(seed);
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = random.Next();
    for (size_t k = 0; k < 8 && i + k < size; ++k) image[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return image;
}

// The plain definition, independent of the patcher's code.
uint32_t ReferenceHash(const Bytes& image) {
  uint32_t h = 0;
  for (size_t i = 16; i < image.size(); ++i) h = h * 137u + image[i];
  return h & 0xFFFFFFu;
}

void Put24(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Records all over the image, one in eight of them run-length; data records
// carry 1 to 128 bytes.
Bytes MakeScatteredPatch(size_t imageSize, int records, uint64_t seed) {
  Random random(seed);
  Bytes patch = {'P', 'A', 'T', 'C', 'H'};
  for (int i = 0; i < records; ++i) {
    const bool runLength = random.Below(8) == 0;
    const uint32_t size = runLength ? 1 + random.Below(512) : 1 + random.Below(128);
    Put24(patch, random.Below(static_cast<uint32_t>(imageSize - size)));
    if (runLength) {
      Put16(patch, 0);
      Put16(patch, size);
      patch.push_back(static_cast<uint8_t>(random.Next()));
    } else {
      Put16(patch, size);
      for (uint32_t k = 0; k < size; ++k) patch.push_back(static_cast<uint8_t>(random.Next()));
    }
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

// Each record starts 256 bytes past the current end and covers 768 bytes,
// so every one of them grows the image; data and run-length records alternate.
Bytes MakeGrowingPatch(size_t imageSize, int records, uint64_t seed) {
  Random random(seed);
  Bytes patch = {'P', 'A', 'T', 'C', 'H'};
  constexpr uint32_t kGap = 256, kCovered = 768;
  for (int i = 0; i < records; ++i) {
    Put24(patch, static_cast<uint32_t>(imageSize) + static_cast<uint32_t>(i) * (kGap + kCovered) + kGap);
    if (i % 2 == 0) {
      Put16(patch, kCovered);
      for (uint32_t k = 0; k < kCovered; ++k) patch.push_back(static_cast<uint8_t>(random.Next()));
    } else {
      Put16(patch, 0);
      Put16(patch, kCovered);
      patch.push_back(static_cast<uint8_t>(random.Next()));
    }
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

// A \write_i block of dataSize bytes at offset 0x100000, 64 bytes to a line
// in upper-case hex.
std::string MakeWriteScript(size_t dataSize, uint64_t seed) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Random random(seed);
  char header[64];
  std::snprintf(header, sizeof header, "\\write_i 100000 %zX\n", dataSize);
  std::string script = header;
  script.reserve(dataSize * 2 + dataSize / 64 * 3 + 64);
  for (size_t done = 0; done < dataSize; done += 64) {
    script += "\\\\";
    for (size_t k = 0; k < 64 && done + k < dataSize; ++k) {
      const auto byte = static_cast<uint8_t>(random.Next());
      script += kDigits[byte >> 4];
      script += kDigits[byte & 15];
    }
    script += '\n';
  }
  script += "\\eod\n";
  return script;
}

std::string MakeHashScript(const Bytes& image) {
  char script[128];
  const uint32_t hash = ReferenceHash(image);
  std::snprintf(script, sizeof script, "\\hash_pre %06X\n\\hash_res %06X\n", hash, hash);
  return script;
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

  WriteFile("hash_16.kresp", MakeHashScript(image16));
  WriteFile("hash_32.kresp", MakeHashScript(image32));
  return 0;
}
