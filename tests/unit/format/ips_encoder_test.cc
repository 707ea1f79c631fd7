/*
 * Checks that EncodeIps writes patches that are well formed, correct and as small as the format
 * allows. A pair of byte strings, ORIGINAL and MODIFIED, is encoded; KeepsRules parses the patch,
 * Applied runs it through ApplyIps, and the result is held against Expected. PlainCosts works out
 * the smallest size by trying each record, and PlainPatch reads one patch back from those costs,
 * so that small pairs can be compared byte for byte. Large pairs skip this quadratic part. Pairs
 * come from named cases and from seeded random rounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "image_memory.h"
#include "ips.h"
#include "ips_encoder.h"

namespace kresp {

namespace {

using Bytes = std::vector<uint8_t>;

// The three letters E, O, F (0x45, 0x4F, 0x46) read as a record offset; a record starting here
// would look like the footer.
constexpr size_t kFooterOffset = 0x454F46;

// Each step shifts and xors the state, then scrambles the result by a multiplication. A state of 0
// would stay 0 and give only zeros, so a seed must not be 0.
uint64_t NextRandom(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

Bytes RandomBytes(size_t count, uint64_t seed) {
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(NextRandom(seed) >> 56);
  return bytes;
}

// The end of what a patch can set: whichever of MODIFIED's size, the caller's reach and the
// format's own limit comes first.
size_t Reached(const Bytes& modified, size_t reach) {
  return std::min({modified.size(), reach, kIpsReach});
}

// What the patch must leave: MODIFIED up to L, then ORIGINAL's tail, if any.
Bytes Expected(const Bytes& original, const Bytes& modified, size_t reach) {
  const size_t end = Reached(modified, reach);
  Bytes image(modified.begin(), modified.begin() + static_cast<ptrdiff_t>(end));
  // With 4096 bytes in ORIGINAL and an end of 3000 the result still has 4096 bytes, the last 1096
  // of them ORIGINAL's: a patch is not expected to shorten the image.
  if (original.size() > end) image.insert(image.end(), original.begin() + end, original.end());
  return image;
}

// ORIGINAL with the patch applied by the patcher's own applier.
Bytes Applied(const Bytes& original, const Bytes& patch) {
  TargetImage image;
  image.bytes.reset(AllocateBlock(std::max<size_t>(original.size(), 1)));
  // memcpy must not be given a null pointer even for no bytes, and an empty vector may return one.
  if (!original.empty()) std::memcpy(image.bytes.get(), original.data(), original.size());
  image.length = static_cast<int32_t>(original.size());
  ApplyIps(image, patch.data(), static_cast<int32_t>(patch.size()));
  return Bytes(image.bytes.get(), image.bytes.get() + image.length);
}

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  // Equal lengths first: mismatch walks EXPECTED as far as ACTUAL goes and would run past a
  // shorter one.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "length " << actual.size() << ", expected " << expected.size();
  }
  const auto [at, unused] = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (at != actual.end()) {
    return ::testing::AssertionFailure() << "first difference at offset " << at - actual.begin();
  }
  return ::testing::AssertionSuccess();
}

// Reads the patch record by record and checks what every record must keep.
::testing::AssertionResult KeepsRules(const Bytes& patch, const IpsRecordLimits& limits,
                                      size_t end) {
  auto fail = [](size_t at) { return ::testing::AssertionFailure() << "at patch byte " << at; };
  if (patch.size() < 8 || std::memcmp(patch.data(), "PATCH", 5) != 0 ||
      std::memcmp(patch.data() + patch.size() - 3, "EOF", 3) != 0) {
    return ::testing::AssertionFailure() << "no header or footer";
  }
  // The end of the records comes from the patch's length, not from a search for the letters EOF,
  // which may also occur in data.
  const size_t records = patch.size() - 3;
  size_t previousEnd = 0;
  for (size_t at = 5; at < records;) {
    if (at + 5 > records) return fail(at) << ": record header cut";
    // Offset in 3 bytes and size in 2, high byte first: 0, 1, 2 is offset 258.
    const size_t offset = size_t{patch[at]} << 16 | size_t{patch[at + 1]} << 8 | patch[at + 2];
    const size_t size = size_t{patch[at + 3]} << 8 | patch[at + 4];
    size_t count = size;
    at += 5;
    // A size of 0 marks a repeat record: a 2-byte count and the one value follow.
    if (size == 0) {
      if (at + 3 > records) return fail(at) << ": repeat record cut";
      count = size_t{patch[at]} << 8 | patch[at + 1];
      at += 3;
      // A repeat record costs 8 bytes however long it is, a data record 5 plus its bytes. At 3
      // bytes both cost 8 and data is preferred, so a repeat of fewer than 4 is never the chosen
      // form.
      if (count < 4) return fail(at) << ": repeat record of " << count << " bytes";
    } else {
      at += size;
      if (at > records) return fail(at) << ": data record past the footer";
    }
    if (count > limits.maxRecordBytes) return fail(at) << ": record of " << count << " bytes";
    if (offset == limits.footerOffset) return fail(at) << ": record at the footer offset";
    // Records may touch: an offset equal to the previous end passes.
    if (offset < previousEnd) return fail(at) << ": record overlaps or goes back";
    if (offset + count > end) return fail(at) << ": record reaches past " << end;
    previousEnd = offset + count;
  }
  return ::testing::AssertionSuccess();
}

// Says whether some record has to cover byte I. Inside ORIGINAL that is a changed byte. Past it
// the image is expected to grow with zeros, so a zero can be left out, except as the last byte,
// which gives the image its length: going from {1, 2, 3} to {1, 2, 3, 0, 0} must write only byte
// 4.
bool MustWrite(const Bytes& original, const Bytes& modified, size_t end, size_t i) {
  return i < original.size() ? original[i] != modified[i] : modified[i] != 0 || i + 1 == end;
}

// The smallest cost of each prefix by the plain definition: the cheapest way
// to end the first e bytes is to leave byte e - 1 alone (if it needs no
// writing) or to end with any one record [s, e), data or repeat, that the
// limits allow.
std::vector<size_t> PlainCosts(const Bytes& original, const Bytes& modified, size_t reach,
                               const IpsRecordLimits& limits) {
  const size_t end = Reached(modified, reach);
  // Half the range, so that adding a record's cost cannot wrap round to a small number.
  constexpr size_t kNone = SIZE_MAX / 2;
  std::vector<size_t> best(end + 1, kNone);
  best[0] = 0;
  for (size_t e = 1; e <= end; ++e) {
    // An unwritten byte costs nothing extra; a byte that must be written keeps kNone until a
    // record ending at it is found.
    if (!MustWrite(original, modified, end, e - 1)) best[e] = best[e - 1];
    bool equal = true;
    // S steps back before the length is tested, so the first record tried is the single byte e - 1
    // and the longest has maxRecordBytes.
    for (size_t s = e; s-- > 0 && e - s <= limits.maxRecordBytes;) {
      // Updated before the skip below, since a repeat that starts earlier still covers the byte at
      // the footer offset.
      equal = equal && modified[s] == modified[e - 1];
      if (s == limits.footerOffset) continue;
      best[e] = std::min(best[e], best[s] + 5 + (e - s));
      if (equal) best[e] = std::min(best[e], best[s] + 8);
    }
  }
  return best;
}

size_t SmallestPatchSize(const Bytes& original, const Bytes& modified, size_t reach,
                         const IpsRecordLimits& limits) {
  return 5 + PlainCosts(original, modified, reach, limits).back() + 3;
}

// The patch the encoder promises to choose among the smallest, read back
// from the plain costs: from the end, at each byte to write, the record
// from the latest start that makes up the cost, a data record before a
// repeat.
Bytes PlainPatch(const Bytes& original, const Bytes& modified, size_t reach,
                 const IpsRecordLimits& limits) {
  const size_t end = Reached(modified, reach);
  const std::vector<size_t> best = PlainCosts(original, modified, reach, limits);
  Bytes records;  // last record first, each reversed
  for (size_t e = end; e > 0;) {
    if (!MustWrite(original, modified, end, e - 1)) {
      --e;
      continue;
    }
    bool equal = true;
    size_t s = e;
    bool repeat = false;
    // Needs no lower bound and no length check: byte e - 1 must be written, so best[e] was made by
    // some allowed record, and going back from the latest start meets a match at that record or
    // sooner.
    for (;;) {
      --s;
      equal = equal && modified[s] == modified[e - 1];
      if (s == limits.footerOffset) continue;
      // Three equal bytes from the same start cost 8 either way; this test comes first, so they
      // become data.
      if (best[s] + 5 + (e - s) == best[e]) break;
      if (equal && best[s] + 8 == best[e]) {
        repeat = true;
        break;
      }
    }
    const size_t count = e - s;
    Bytes record = {static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 8),
                    static_cast<uint8_t>(s)};
    if (repeat) {
      // Size 0, the count, then the value: 48 bytes of 7 from offset 0 give 0 0 0, 0 0, 0 0x30, 7.
      record.insert(record.end(), {0, 0, static_cast<uint8_t>(count >> 8),
                                   static_cast<uint8_t>(count), modified[s]});
    } else {
      record.insert(record.end(), {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
      record.insert(record.end(), modified.begin() + static_cast<ptrdiff_t>(s),
                    modified.begin() + static_cast<ptrdiff_t>(e));
    }
    // The walk goes from the end to the start, so each record is appended backwards, and the one
    // reversal below puts both the records and their bytes in order.
    records.insert(records.end(), record.rbegin(), record.rend());
    e = s;
  }
  Bytes patch = {'P', 'A', 'T', 'C', 'H'};
  patch.insert(patch.end(), records.rbegin(), records.rend());
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

TEST(EncodeIpsTest, WritesRecordsInTheFormat) {
  EXPECT_EQ(EncodeIps(Bytes{1, 2, 3, 4}, Bytes{1, 9, 3, 4}),
            (Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 9, 'E', 'O', 'F'}));
  EXPECT_EQ(EncodeIps(Bytes(0x30, 1), Bytes(0x30, 7)),
            (Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 0, 0, 0, 0, 0x30, 7, 'E', 'O', 'F'}));
}

// Round trips of whole pairs through the patcher's applier, with the
// format's limits. Pairs up to this size are also held against the plain
// definition, which takes quadratic time.
constexpr size_t kLongestForPlainDefinition = 4096;

struct RoundTripCase {
  std::string name;
  std::function<void(Bytes& original, Bytes& modified)> make;
  size_t reach = kIpsReach;
  size_t smallest = 0;  // the patch size worked out by hand; 0: not checked
};

void Put(Bytes& bytes, size_t offset, const Bytes& data) {
  if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
}

// A random original of the given size, and a copy of it to change.
auto Random(size_t size, std::function<void(Bytes&)> change) {
  // Captures by value, because the returned function outlives this call.
  return [size, change](Bytes& original, Bytes& modified) {
    original = RandomBytes(size, size + 1);
    modified = original;
    change(modified);
  };
}

// Flips the byte at each offset.
auto Flip(std::vector<size_t> offsets) {
  return [offsets](Bytes& modified) {
    // XOR with 0xFF changes any value, so each listed offset really differs; one listed twice
    // would turn back.
    for (size_t offset : offsets) modified[offset] ^= 0xFF;
  };
}

std::vector<RoundTripCase> RoundTripCases() {
  // In the sizes, 8 is header and footer together and 6 a data record of one byte. The 7 is a
  // record of two bytes: none can start at the footer offset, so the unchanged byte before it is
  // written too. A repeat of 200000 bytes is 3 * 65535 + 3395, hence 4 * 8.
  std::vector<RoundTripCase> cases = {
      {"EqualFiles", Random(4096, [](Bytes&) {}), kIpsReach, 8},
      {"OneByteChanged", Random(4096, Flip({1000})), kIpsReach, 8 + 6},
      {"ChangeAtOffsetZero", Random(4096, Flip({0})), kIpsReach, 8 + 6},
      {"ChangeAtLastByte", Random(4096, Flip({4095})), kIpsReach, 8 + 6},
      // The record must start one byte earlier.
      {"ChangeAtFooterOffset", Random(kFooterOffset + 16, Flip({kFooterOffset})), kIpsReach, 8 + 7},
      {"GapEndsAtFooterOffset",
       Random(kFooterOffset + 16, Flip({kFooterOffset - 7, kFooterOffset})), kIpsReach, 8 + 6 + 7},
      {"ChangesAroundFooterOffset",
       Random(kFooterOffset + 64, Flip({kFooterOffset - 3, kFooterOffset - 1, kFooterOffset,
                                        kFooterOffset + 2, kFooterOffset + 9}))},
      // 200,000 bytes need four repeat records of at most 0xFFFF.
      {"LongRepeatOfOneValue",
       Random(300000, [](Bytes& m) { std::fill(m.begin() + 5000, m.begin() + 205000, 0x55); }),
       kIpsReach, 8 + 4 * 8},
      {"LongRepeatsBetweenChanges", Random(300000,
                                           [](Bytes& m) {
                                             std::fill(m.begin() + 100, m.begin() + 70000, 0);
                                             std::fill(m.begin() + 70010, m.begin() + 150000, 0xFF);
                                             Flip({70005, 150001})(m);
                                           })},
      {"ChangedSpanLongerThanARecord",
       Random(300000, [](Bytes& m) { Put(m, 1000, RandomBytes(200000, 3)); })},
      {"OneBytePair",
       [](Bytes& o, Bytes& m) {
         o = {1};
         m = {2};
       },
       kIpsReach, 8 + 6},
      {"OneBytePairEqual",
       [](Bytes& o, Bytes& m) {
         o = {1};
         m = {1};
       },
       kIpsReach, 8},
      {"GrowByOneZeroByte", Random(4096, [](Bytes& m) { m.push_back(0); }), kIpsReach, 8 + 6},
      {"GrowByOneByte", Random(4096, [](Bytes& m) { m.push_back(0x42); }), kIpsReach, 8 + 6},
      {"GrowByMegabytes", Random(1 << 20,
                                 [](Bytes& m) {
                                   // The new bytes are zeros and need no record apart from the
                                   // last one and those changed below.
                                   m.resize(4 << 20);
                                   Put(m, 2 << 20, RandomBytes(1000, 5));
                                   std::fill(m.begin() + (3 << 20), m.begin() + (3 << 20) + 100000,
                                             0x77);
                                 })},
      {"GrowFromNothing",
       [](Bytes& o, Bytes& m) {
         o = {};
         m = RandomBytes(100, 9);
       }},
      {"GrowPastTheReach",
       Random(1 << 20,
              [](Bytes& m) {
                m.resize(kIpsReach + 1000);
                // Only the first 100 of these 1100 bytes lie before the reach, so one repeat
                // record covers them.
                std::fill(m.end() - 1100, m.end(), 0x33);
              }),
       kIpsReach, 8 + 8},
      {"ReachCutsAChangedSpan", Random(4096, [](Bytes& m) { Put(m, 1000, RandomBytes(100, 4)); }),
       1050},
      {"ReachBelowTheEndOfOriginal", Random(4096, Flip({10, 3000})), 2000, 8 + 6},
      {"ModifiedShorterKeepsTheTail",
       Random(4096,
              [](Bytes& m) {
                m.resize(3000);
                Flip({5, 2999})(m);
              }),
       kIpsReach, 8 + 2 * 6},
  };
  // Joining two changes writes the bytes between them, splitting costs 5 for another header:
  // changes 5 apart are cheaper joined (4 against 5), 6 apart is a tie.
  for (size_t apart = 1; apart <= 6; ++apart) {
    std::vector<size_t> offsets;
    for (size_t at = 100; at < 100 + 300 * apart; at += apart) offsets.push_back(at);
    cases.push_back(
        {"ChangesEvery" + std::to_string(apart) + "Bytes", Random(4096, Flip(offsets))});
  }
  return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise a failing case
// would be shown as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class EncodeIpsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EncodeIpsRoundTripTest, AppliedPatchGivesModified) {
  const RoundTripCase& c = GetParam();
  Bytes original, modified;
  c.make(original, modified);
  const Bytes patch = EncodeIps(original, modified, c.reach);
  EXPECT_TRUE(KeepsRules(patch, IpsRecordLimits{}, Reached(modified, c.reach)));
  EXPECT_TRUE(SameBytes(Applied(original, patch), Expected(original, modified, c.reach)));
  if (c.smallest != 0) {
    EXPECT_EQ(patch.size(), c.smallest);
  }
  if (modified.size() <= kLongestForPlainDefinition) {
    EXPECT_EQ(patch.size(), SmallestPatchSize(original, modified, c.reach, IpsRecordLimits{}));
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, EncodeIpsRoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

// Small pairs against the plain definition, with limits scaled down so that
// records run into them.
struct SmallCase {
  const char* name;
  Bytes original;
  Bytes modified;
  IpsRecordLimits limits;
  size_t reach = kIpsReach;
};

// Holds one pair against the rules, the applier, the smallest size and the exact patch. The last
// check is the strictest: of several patches of the smallest size it accepts only the one
// PlainPatch picks. With the size tested apart from it, a failure shows whether the patch is too
// long or just another choice.
void ExpectSmallest(const Bytes& original, const Bytes& modified, const IpsRecordLimits& limits,
                    size_t reach) {
  const Bytes patch = EncodeIps(original, modified, reach, limits);
  EXPECT_TRUE(KeepsRules(patch, limits, Reached(modified, reach)));
  EXPECT_TRUE(SameBytes(Applied(original, patch), Expected(original, modified, reach)));
  EXPECT_EQ(patch.size(), SmallestPatchSize(original, modified, reach, limits));
  EXPECT_TRUE(SameBytes(patch, PlainPatch(original, modified, reach, limits)));
}

void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.name; }

class EncodeIpsSmallestTest : public ::testing::TestWithParam<SmallCase> {};

TEST_P(EncodeIpsSmallestTest, MatchesPlainDefinition) {
  const SmallCase& c = GetParam();
  ExpectSmallest(c.original, c.modified, c.limits, c.reach);
}

const IpsRecordLimits kFormat;
constexpr uint8_t X = 0x58;

// Many counts sit at or beside a tie. With a gap of 4, one record costs 5 + 6 = 11 against 2 * 6 =
// 12 for two; a gap of 5 ties at 12, and a gap of 6 splits, 12 against 13. A repeat inside a span
// needs a second data header after it: 13 X tie at 24, 14 give 23 against 24. At the span's end
// that header falls away: 8 X tie at 16, 9 give 15 against 16. Limits in braces are the longest
// record, then the footer offset.
INSTANTIATE_TEST_SUITE_P(
    Pairs, EncodeIpsSmallestTest,
    ::testing::Values(
        SmallCase{"GapOf4Merges", Bytes(12, 0), {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, kFormat},
        SmallCase{"GapOf5", Bytes(12, 0), {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, kFormat},
        SmallCase{"GapOf6Splits", Bytes(12, 0), {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, kFormat},
        SmallCase{"RepeatOf3Alone", Bytes(8, 0), {0, X, X, X, 0, 0, 0, 0}, kFormat},
        SmallCase{"RepeatOf4Alone", Bytes(8, 0), {0, X, X, X, X, 0, 0, 0}, kFormat},
        SmallCase{"RepeatOf13InsideSpan",
                  Bytes(20, 0),
                  {1, 2, 3, X, X, X, X, X, X, X, X, X, X, X, X, X, 4, 5, 6, 0},
                  kFormat},
        SmallCase{"RepeatOf14InsideSpan",
                  Bytes(20, 0),
                  {1, 2, X, X, X, X, X, X, X, X, X, X, X, X, X, X, 4, 5, 6, 0},
                  kFormat},
        SmallCase{
            "RepeatOf8AtSpanEnd", Bytes(12, 0), {1, 2, 3, X, X, X, X, X, X, X, X, 0}, kFormat},
        SmallCase{
            "RepeatOf9AtSpanEnd", Bytes(12, 0), {1, 2, X, X, X, X, X, X, X, X, X, 0}, kFormat},
        // MODIFIED's bytes are all X: one repeat record bridges the gap.
        SmallCase{"UnchangedRepeatBridged",
                  {0, 0, X, X, X, X, X, X, X, 0, 0},
                  {X, X, X, X, X, X, X, X, X, X, X},
                  kFormat},
        SmallCase{"UnchangedRepeatBridgedByLongestRecord",
                  {X, 0, X, X, X, X, X, X, X, 0, X},
                  {X, X, X, X, X, X, X, X, X, X, X},
                  {9, kFooterOffset}},
        SmallCase{"UnchangedRepeatTooLongToBridge",
                  {0, 0, X, X, X, X, X, X, X, 0, 0},
                  {X, X, X, X, X, X, X, X, X, X, X},
                  {8, kFooterOffset}},
        SmallCase{
            "FooterOffsetAtFirstChange", Bytes(10, 0), {0, 0, 0, 1, 2, 0, 0, 0, 0, 0}, {0xFFFF, 3}},
        SmallCase{"FooterOffsetAtRepeatStart",
                  Bytes(16, 0),
                  {0, 1, 2, X, X, X, X, X, X, X, X, X, X, 3, 0, 0},
                  {0xFFFF, 3}},
        SmallCase{
            "FooterOffsetInsideSpan", Bytes(12, 0), {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0}, {4, 5}},
        SmallCase{"GapEndsAtFooterOffset",
                  Bytes(12, 0),
                  {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
                  {0xFFFF, 6}},
        SmallCase{"GapOf6EndsAtFooterOffset",
                  Bytes(12, 0),
                  {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
                  {0xFFFF, 7}},
        SmallCase{"SpanLongerThanLimit",
                  Bytes(12, 0),
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0},
                  {4, kFooterOffset}},
        SmallCase{"SpanOfTwiceTheLimitAcrossFooterOffset",
                  Bytes(10, 0),
                  {1, 2, 3, 4, 5, 6, 7, 8, 0, 0},
                  {4, 4}},
        SmallCase{"RepeatLongerThanLimit",
                  Bytes(14, 0),
                  {0, X, X, X, X, X, X, X, X, X, X, X, X, 0},
                  {5, kFooterOffset}},
        SmallCase{"RepeatOfLimitPlus3BeforeSpan",
                  Bytes(14, 0),
                  {X, X, X, X, X, X, X, X, X, 1, 2, 3, 4, 0},
                  {6, kFooterOffset}},
        SmallCase{"GrowthWithTrailingZeros", {1, 2, 3}, {1, 2, 3, 0, 0, 0, 0, 0}, kFormat},
        SmallCase{"GrowthOfZerosAfterChange", {1, 2, 3}, {1, 2, 4, 0, 0}, kFormat},
        SmallCase{"GrowthByARepeat", {1, 2, 3}, {1, 2, 3, X, X, X, X, X, X, X, X}, kFormat},
        SmallCase{
            "ReachCutsARepeat", Bytes(12, 0), {0, X, X, X, X, X, X, X, X, X, X, 0}, kFormat, 6},
        SmallCase{"ReachCutsGrowth", {1, 2}, {1, 2, 0, 0, 0, 0, 5, 0}, kFormat, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Seeded random small pairs over a few byte values, so that runs, equal
// stretches and changes a few bytes apart are common.
TEST(EncodeIpsSmallestRandomTest, MatchesPlainDefinition) {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  // Gives 0 up to BOUND - 1. BOUND must not be 0, so the calls below add 1 or test for an empty
  // string first.
  auto below = [&](uint64_t bound) { return static_cast<size_t>(NextRandom(state) % bound); };
  for (int round = 0; round < 20000; ++round) {
    const size_t values = 1 + below(4);
    Bytes original(below(8) == 0 ? below(300) : below(33));
    for (uint8_t& b : original) b = static_cast<uint8_t>(below(values));
    Bytes modified = original;
    if (below(3) == 0) modified.resize(modified.size() + below(10), static_cast<uint8_t>(below(2)));
    if (below(10) == 0 && !modified.empty()) modified.resize(below(modified.size()));
    for (size_t edits = below(8 + modified.size() / 8); edits > 0 && !modified.empty(); --edits) {
      const size_t at = below(modified.size());
      const size_t count = std::min(1 + below(8), modified.size() - at);
      const bool run = below(2) == 0;
      // One value more than ORIGINAL uses, so even where that has a single value an edit can make
      // a change.
      const uint8_t value = static_cast<uint8_t>(below(values + 1));
      for (size_t k = 0; k < count; ++k) {
        modified[at + k] = run ? value : static_cast<uint8_t>(below(values + 1));
      }
    }
    IpsRecordLimits limits;
    // At least 2: the byte at the footer offset can only be covered by a record that starts before
    // it.
    if (below(4) != 0) limits.maxRecordBytes = 2 + below(below(2) == 0 ? 12 : 40);
    // At least 1: byte 0 has no earlier start, so a footer offset of 0 would leave it without a
    // record.
    if (below(3) != 0) limits.footerOffset = 1 + below(modified.size() + 1);
    // May be 0, which leaves a patch of header and footer alone.
    const size_t reach = below(5) == 0 ? below(modified.size() + 1) : kIpsReach;
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSmallest(original, modified, limits, reach);
    if (HasFailure()) break;
  }
}

// Longer seeded pairs: long runs and long changed stretches, so that the
// encoder's ways past runs of equal bytes and over stretches of one-byte
// data steps are taken, with and without a window shorter than a cluster.
TEST(EncodeIpsLongRandomTest, MatchesPlainDefinition) {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  auto below = [&](uint64_t bound) { return static_cast<size_t>(NextRandom(state) % bound); };
  for (int round = 0; round < 300; ++round) {
    const size_t values = below(2) == 0 ? 256 : 1 + below(3);
    Bytes original(200 + below(1300));
    for (uint8_t& b : original) b = static_cast<uint8_t>(below(values));
    Bytes modified = original;
    // Growth by zeros: only its last byte must be written, unless an edit lands there.
    if (below(4) == 0) modified.resize(modified.size() + below(300), 0);
    for (size_t edits = 1 + below(6); edits > 0; --edits) {
      // MODIFIED has at least 200 bytes, so the bound is not 0.
      const size_t at = below(modified.size());
      const size_t count = std::min(1 + below(300), modified.size() - at);
      const bool run = below(2) == 0;
      const auto value = static_cast<uint8_t>(below(256));
      for (size_t k = at; k < at + count; ++k) {
        modified[k] = run ? value : static_cast<uint8_t>(NextRandom(state) >> 56);
      }
    }
    IpsRecordLimits limits;
    // From 2 to 21 or from 2 to 401 bytes, so an edit, up to 300 bytes long, can need several
    // records.
    if (below(2) == 0) limits.maxRecordBytes = 2 + below(below(2) == 0 ? 20 : 400);
    if (below(2) == 0) limits.footerOffset = 1 + below(modified.size());
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSmallest(original, modified, limits, kIpsReach);
    if (HasFailure()) break;
  }
}

}  // namespace

}  // namespace kresp
