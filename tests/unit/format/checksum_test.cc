/*
 * Checks PseudoHash and ContinuePseudoHash against the rule they stand for: multiply the value so
 * far by 137, add the next byte, keep the low 24 bits. The expected values come from a number
 * worked out by hand and from two slow loops, one reducing at each step and one masking at the
 * end. Random inputs use fixed seeds, so a failure comes back on the next run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "checksum.h"

namespace kresp {

namespace {

const uint8_t* AsBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// 97 * 137 + 98 = 13387, and 13387 * 137 + 99 = 1834118 = 0x1BFC86, still below 2^24, so nothing
// is cut off here.
TEST(PseudoHashTest, WorkedExample) { EXPECT_EQ(PseudoHash(AsBytes("abc"), 3), 0x1BFC86u); }

TEST(PseudoHashTest, NoBytesGiveZero) {
  const std::string bytes = "abc";
  EXPECT_EQ(PseudoHash(AsBytes(bytes), 0), 0u);
  EXPECT_EQ(PseudoHash(AsBytes(bytes), -1), 0u);
}

// Reducing modulo 2^24 after every step must give what the wrapping 32-bit
// sum gives once masked, for short ranges and long ones of any length.
TEST(PseudoHashTest, WrapsLikeReducingEveryStep) {
  std::mt19937 random(7);
  std::string bytes(5000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  // Replaces 300 bytes by 300, so the length stays 5000, and puts a stretch of largest bytes among
  // the random ones.
  bytes.replace(200, 300, 300, '\xff');
  for (size_t start : {0, 1, 7}) {
    // The last count just fits: 7 + 4993 = 5000.
    for (size_t count : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 4993}) {
      uint64_t reduced = 0;
      for (size_t i = start; i < start + count; ++i) {
        reduced = (reduced * 137 + static_cast<unsigned char>(bytes[i])) % 0x1000000;
      }
      EXPECT_EQ(PseudoHash(AsBytes(bytes) + start, static_cast<int32_t>(count)), reduced)
          << "start " << start << " count " << count;
    }
  }
}

// A range hashed in two pieces, cut anywhere, gives the value of the whole.
TEST(PseudoHashTest, ContinuesAcrossPieces) {
  std::mt19937 random(11);
  std::string bytes(300, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  const uint32_t whole = PseudoHash(AsBytes(bytes), 300);
  // Cuts 0 and 300 leave one piece empty, which must change nothing.
  for (int32_t cut : {0, 1, 63, 64, 65, 128, 299, 300}) {
    const uint32_t first = PseudoHash(AsBytes(bytes), cut);
    EXPECT_EQ(ContinuePseudoHash(first, AsBytes(bytes) + cut, 300 - cut), whole) << cut;
  }
}

uint32_t PlainHash(const uint8_t* bytes, int32_t count) {
  uint32_t h = 0;
  // Unsigned overflow wraps modulo 2^32, a multiple of 2^24, so one mask after the loop is enough.
  for (int32_t i = 0; i < count; ++i) h = h * 137u + bytes[i];
  return h & 0xFFFFFFu;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(PseudoHashTest, MatchesThePlainLoopForEveryLengthUpTo300) {
  const std::vector<uint8_t> bytes = RandomBytes(300 + 7, 1);
  // Starting points off any alignment as well.
  for (size_t start = 0; start < 8; ++start) {
    // Start 0 goes up to 307 bytes, start 7 up to 300, both ending at the buffer's last byte.
    for (int32_t count = 0; count + start <= bytes.size(); ++count) {
      ASSERT_EQ(PseudoHash(bytes.data() + start, count), PlainHash(bytes.data() + start, count))
          << "start " << start << ", count " << count;
    }
  }
}

TEST(PseudoHashTest, MatchesThePlainLoopOnLongRanges) {
  const std::vector<uint8_t> random = RandomBytes((1 << 20) + 37, 2);
  EXPECT_EQ(PseudoHash(random.data(), static_cast<int32_t>(random.size())),
            PlainHash(random.data(), static_cast<int32_t>(random.size())));
  // The largest byte everywhere gives the largest partial sums.
  const std::vector<uint8_t> ones(100000, 0xFF);
  EXPECT_EQ(PseudoHash(ones.data(), static_cast<int32_t>(ones.size())),
            PlainHash(ones.data(), static_cast<int32_t>(ones.size())));
}

TEST(PseudoHashTest, NegativeCountReadsNothing) {
  const uint8_t byte = 1;
  EXPECT_EQ(PseudoHash(&byte, -1), 0u);
  EXPECT_EQ(PseudoHash(&byte, INT32_MIN), 0u);
}

}  // namespace

}  // namespace kresp
