#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bps.h"
#include "bps_encoder.h"
#include "bps_pairs.h"
#include "image_memory.h"
#include "patch_encoders.h"
#include "patch_error.h"

namespace kresp {

namespace {

using bench::Bytes;

// Applies patch to source through the patcher's own decoder; the result, or
// nothing with failed set.
Bytes Applied(const Bytes& source, const std::vector<uint8_t>& patch, bool& failed) {
  TargetImage image;
  image.bytes.reset(AllocateBlock(source.size() + 1));
  std::memcpy(image.bytes.get(), source.data(), source.size());
  image.length = static_cast<int32_t>(source.size());
  failed = false;
  try {
    failed = !ApplyBps(image, patch.data(), static_cast<int32_t>(patch.size()));
  } catch (const PatchError&) {
    failed = true;
    return {};
  }
  return Bytes(image.bytes.get(), image.bytes.get() + image.length);
}

void ExpectRoundTrip(const bench::BpsPair& pair, std::string_view metadata = {}) {
  const std::vector<uint8_t> patch = EncodeBps(pair.original, pair.modified, metadata);
  bool failed = false;
  const Bytes result = Applied(pair.original, patch, failed);
  ASSERT_FALSE(failed) << pair.name;
  ASSERT_TRUE(result == pair.modified) << pair.name;
  const PatchFacts facts = ReadBps(patch.data(), static_cast<int32_t>(patch.size()));
  EXPECT_EQ(facts.metadata, metadata);
  EXPECT_EQ(facts.sourceSize, pair.original.size());
  EXPECT_EQ(facts.targetSize, pair.modified.size());
}

// The benchmark's set, an eighth of its size: moves, growth, an insert, a
// shift and edits in place each apply to MODIFIED byte for byte.
TEST(BpsEncoderTest, PairSetRoundTrips) {
  for (const std::string& name : bench::BpsPairNames()) {
    ExpectRoundTrip(bench::MakeBpsPair(name, 3), "Fix 1.0");
  }
}

TEST(BpsEncoderTest, SmallRandomPairsRoundTrip) {
  for (uint64_t seed = 1; seed <= 400; ++seed) ExpectRoundTrip(bench::MakeSmallBpsPair(seed));
}

// Targets that stress one kind of action: none at all, runs that copy
// themselves, a target shorter than the source and one of a byte.
TEST(BpsEncoderTest, EdgePairsRoundTrip) {
  const Bytes random = bench::MakeImage(5000, 7);
  const Bytes zeros(70000, 0);
  Bytes repeated;
  for (int i = 0; i < 300; ++i)
    repeated.insert(repeated.end(), random.begin(), random.begin() + 37);
  const struct {
    const char* name;
    Bytes original, modified;
  } cases[] = {
      {"empty target", random, {}},
      {"one byte", {1}, {2}},
      {"zeros from random", random, zeros},
      {"repeated piece", random, repeated},
      {"cut in half", random, Bytes(random.begin() + 2500, random.end())},
      {"reversed halves", random,
       [&] {
         Bytes swapped(random.begin() + 2500, random.end());
         swapped.insert(swapped.end(), random.begin(), random.begin() + 2500);
         return swapped;
       }()},
  };
  for (const auto& c : cases) ExpectRoundTrip({c.name, c.original, c.modified});
}

// Equal files give the header, one SourceRead and the trailer: nothing of the
// target's bytes.
TEST(BpsEncoderTest, EqualFilesGiveOneSourceRead) {
  const Bytes image = bench::MakeImage(1000, 3);
  const std::string bytes(image.begin(), image.end());
  const std::vector<uint8_t> patch = EncodeBps(image, image);
  const std::string expected = test::Bps(bytes, bytes, test::Action(test::kSourceRead, 1000));
  EXPECT_EQ(std::string(patch.begin(), patch.end()), expected);
}

// Inserted, moved and repeated data costs little more than the new bytes.
TEST(BpsEncoderTest, MovedDataIsCopiedNotWritten) {
  const bench::BpsPair inserted = bench::MakeBpsPair("insert4", 2);
  EXPECT_LT(EncodeBps(inserted.original, inserted.modified).size(), 4096u + 64);
  const Bytes random = bench::MakeImage(1 << 16, 5);
  Bytes twice = random;
  twice.insert(twice.end(), random.begin(), random.end());
  EXPECT_LT(EncodeBps(Bytes{0}, twice).size(), random.size() + 64);
  const Bytes swapped = [&] {
    Bytes b(random.begin() + 30000, random.end());
    b.insert(b.end(), random.begin(), random.begin() + 30000);
    return b;
  }();
  EXPECT_LT(EncodeBps(random, swapped).size(), 40u);
}

}  // namespace

}  // namespace kresp
