/*
 * Checks the CRC-32, MD5 and SHA-1 values that AddToDigests gathers in a Digests and FinishDigests
 * reads out. Known vectors fix the values themselves; the other tests compare two ways to the same
 * result: whole against cut input, plain block code against the processor's instructions, and MD5
 * on against MD5 off. Finished digests are compared as hex text through HexOf, so a failure prints
 * readable values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "digest_blocks.h"
#include "digests.h"

namespace kresp {

namespace {

struct Hex {
  std::string crc32, md5, sha1;
};

Hex HexOf(const DigestValues& values) {
  // Eight hex digits and the terminating zero; the format below keeps leading zeros, so a CRC of 0
  // gives "00000000".
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", values.crc32);
  return {crc, HexBytes(values.md5, 16), HexBytes(values.sha1, 20)};
}

Hex DigestsOf(const std::string& bytes) {
  Digests digests;
  AddToDigests(digests, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return HexOf(FinishDigests(digests));
}

// The published vectors: MD5 from RFC 1321, SHA-1 from FIPS 180 and RFC 3174,
// CRC-32 from its catalogue ("123456789") and zlib.crc32 for the rest.
TEST(DigestsTest, StandardVectors) {
  struct Case {
    std::string input;
    const char* crc32;
    const char* md5;
    const char* sha1;
  };
  const Case cases[] = {
      {"", "00000000", "d41d8cd98f00b204e9800998ecf8427e",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "e8b7be43", "0cc175b9c0f1b6a831c399e269772661",
       "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "352441c2", "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"123456789", "cbf43926", "25f9e794323b453885f5181f1b624d0b",
       "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
      {"message digest", "20159d7f", "f96b697d7cb7938d525a2f31aaf161d0",
       "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "7ca94a72", "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {std::string(1000000, 'a'), "dc25bfbc", "7707d6ae4e027c70eea2a935c2296f21",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    const Hex hex = DigestsOf(c.input);
    // The left side is a std::string, so the text is compared and not the pointers. The message is
    // cut to 20 characters to keep the million-byte case short.
    EXPECT_EQ(hex.crc32, c.crc32) << c.input.substr(0, 20);
    EXPECT_EQ(hex.md5, c.md5) << c.input.substr(0, 20);
    EXPECT_EQ(hex.sha1, c.sha1) << c.input.substr(0, 20);
  }
}

// Pieces of any size, across and along the 64-byte blocks, give the values
// of the whole; and reading the values leaves the stream going on.
TEST(DigestsTest, PiecesGiveTheValuesOfTheWhole) {
  std::mt19937 random(19);
  std::string bytes(300, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // MD5 and SHA-1 pad with at least one byte and an 8-byte length: 55 + 9 = 64 still fits one
  // block, 56 needs a second, and 119 and 120 are the same edge one block later.
  for (size_t length : {55, 56, 63, 64, 65, 119, 120, 128, 300}) {
    const Hex whole = DigestsOf(bytes.substr(0, length));
    // Cuts 0 and LENGTH make one of the two pieces empty.
    for (size_t cut = 0; cut <= length; ++cut) {
      Digests digests;
      AddToDigests(digests, data, cut);
      // The result is not used: finishing here must leave the state as it was, or the values below
      // would differ from the whole's.
      FinishDigests(digests);
      AddToDigests(digests, data + cut, length - cut);
      const DigestValues values = FinishDigests(digests);
      EXPECT_EQ(values.length, length);
      const Hex pieces = HexOf(values);
      EXPECT_EQ(pieces.crc32, whole.crc32) << length << " cut at " << cut;
      EXPECT_EQ(pieces.md5, whole.md5) << length << " cut at " << cut;
      EXPECT_EQ(pieces.sha1, whole.sha1) << length << " cut at " << cut;
    }
  }
}

// The processor's own instructions, where this machine has them, give the
// plain code's values on every length; where it lacks them they refuse.
TEST(DigestsTest, TheProcessorsInstructionsGiveThePlainValues) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(64 * 37 + 15);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  bool accelerated = false;
  for (size_t count : {1, 2, 3, 37}) {
    uint32_t plain[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    uint32_t fast[5];
    // Both functions change the state in place, so each gets its own copy of the same start.
    std::copy(plain, plain + 5, fast);
    Sha1BlocksPortable(plain, bytes.data(), count);
    if (Sha1BlocksAccelerated(fast, bytes.data(), count)) {
      accelerated = true;
      EXPECT_TRUE(std::equal(plain, plain + 5, fast)) << "SHA-1 of " << count << " blocks";
    }
  }
  // 64 * 37 + 15 = 2383 is the whole buffer; lengths such as 65 and 79 leave a tail after the last
  // 16 bytes.
  for (size_t count : {64, 65, 79, 80, 127, 128, 129, 191, 1000, 64 * 37 + 15}) {
    for (uint32_t start : {0xFFFFFFFFu, 0x12345678u}) {
      uint32_t fast = start;
      if (Crc32Accelerated(fast, bytes.data(), count)) {
        accelerated = true;
        EXPECT_EQ(fast, Crc32Portable(start, bytes.data(), count)) << "CRC-32 of " << count;
      }
    }
  }
  // Skips only when no call at all was accepted; with one of the two kinds present the test passes
  // on that one alone.
  if (!accelerated) GTEST_SKIP() << "this processor has neither SHA nor carry-less multiplication";
}

// MD5 left out costs nothing of the others.
TEST(DigestsTest, WithoutMd5TheOthersStay) {
  const std::string bytes(1000, 'x');
  Digests with, without;
  without.withMd5 = false;
  for (Digests* digests : {&with, &without}) {
    AddToDigests(*digests, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  const Hex all = HexOf(FinishDigests(with)), some = HexOf(FinishDigests(without));
  EXPECT_EQ(some.crc32, all.crc32);
  EXPECT_EQ(some.sha1, all.sha1);
  // Sixteen zero bytes print as 32 zeros.
  EXPECT_EQ(some.md5, std::string(32, '0'));
}

}  // namespace

}  // namespace kresp
