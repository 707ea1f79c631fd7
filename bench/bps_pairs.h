#pragma once

// The BPS maker's pairs, from fixed seeds: the same bytes on every run. The
// unit tests make them smaller (a size shift), the benchmark at full size.
#include <cstddef>
#include <string>
#include <vector>

#include "bench_inputs.h"

namespace bench {

struct BpsPair {
  std::string name;
  Bytes original;
  Bytes modified;
};

// The set, each size divided by 2^shift:
//   text1      1 MiB of text, words replaced in place
//   expand2to4 2 MiB image grown to 4 MiB: banks moved, some edited, new data
//              and repeated banks after them, then padding
//   insert4    4 MiB image with 4 KiB inserted in its middle
//   expand16to32  as expand2to4, 16 MiB to 32 MiB
//   shift64    64 MiB image: 1 MiB inserted near its start, its last MiB
//              dropped, a few thousand bytes changed
std::vector<std::string> BpsPairNames();
BpsPair MakeBpsPair(const std::string& name, int shift);

// A small random pair for round trips: edits, moves, inserts and cuts of
// an image of structured and random bytes.
BpsPair MakeSmallBpsPair(uint64_t seed);

}  // namespace bench
