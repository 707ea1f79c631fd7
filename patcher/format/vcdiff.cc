#include "vcdiff.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "messages.h"
#include "patch_error.h"
#include "patch_facts.h"

namespace kresp {

namespace {

// The header indicator's bits.
enum : uint8_t { kSecondary = 1, kCodeTable = 2, kAppHeader = 4 };
// The window indicator's bits; the third is xdelta3's own.
enum : uint8_t { kSourceSegment = 1, kTargetSegment = 2, kAdler32 = 4 };
// xdelta3's secondary compressors.
enum : uint8_t { kDjwId = 1, kLzmaId = 2, kFgkId = 16 };
// The three sections of a window, in the order they stand, which is also
// the order of their bits in the delta indicator.
enum Section { kData, kInstructions, kAddresses, kSections };

[[noreturn]] void Malformed() { throw PatchError{msg::kPatchMalformed}; }

struct Reader {
  const uint8_t* at;
  const uint8_t* end;

  uint8_t Byte() {
    if (at == end) Malformed();
    return *at++;
  }

  // VCDIFF's integers: seven bits a byte, high first, the top bit set on
  // every byte but the last. Past 2^56 no size or address makes sense.
  uint64_t Number() {
    uint64_t value = 0;
    for (;;) {
      const uint8_t byte = Byte();
      if (value >> 49) throw PatchError{msg::kPatchNumberTooLarge};
      value = value << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return value;
    }
  }

  const uint8_t* Take(uint64_t length) {
    if (length > left()) Malformed();
    const uint8_t* taken = at;
    at += length;
    return taken;
  }

  uint64_t left() const { return static_cast<uint64_t>(end - at); }
};

struct Window {
  uint8_t indicator = 0;
  uint64_t segmentLength = 0;
  uint64_t segmentAt = 0;
  uint64_t targetAt = 0;  // where the window begins in the whole result
  uint64_t targetLength = 0;
  uint8_t compressed = 0;  // the delta indicator: one bit a section
  Reader sections[kSections] = {};
  uint32_t adler32 = 0;
};

// A patch read up to its first window; the windows are read twice, once to
// check and measure them, once to apply them.
struct Patch {
  Reader windows;
  bool lzma = false;
};

Patch OpenPatch(const uint8_t* patch, int32_t patchLength, VcdiffFacts& facts) {
  if (!HasVcdiffHeader(patch, patchLength)) Malformed();
  Patch opened{{patch + 4, patch + patchLength}};
  Reader& reader = opened.windows;
  const uint8_t header = reader.Byte();
  if (header & kSecondary) {
    switch (reader.Byte()) {
      case kLzmaId: opened.lzma = true; break;
      case kDjwId: throw PatchError{msg::kVcdiffDjw};
      case kFgkId: throw PatchError{msg::kVcdiffFgk};
      default: Malformed();
    }
  }
  if (header & kCodeTable) throw PatchError{msg::kVcdiffCodeTable};
  if (header & kAppHeader) {
    const uint64_t length = reader.Number();
    facts.appHeader.assign(reinterpret_cast<const char*>(reader.Take(length)), length);
  }
  facts.compressed = opened.lzma;
  facts.checksums = true;
  return opened;
}

// Reads the next window's header and finds its sections. Its segment must
// lie in the source (sourceLength bytes) or in the result so far (total
// bytes), and the result may not grow past what the patcher loads.
Window NextWindow(Patch& patch, uint64_t sourceLength, uint64_t total) {
  Reader& reader = patch.windows;
  Window window;
  window.indicator = reader.Byte();
  if ((window.indicator & ~7) || (window.indicator & 3) == 3) Malformed();
  if (window.indicator & (kSourceSegment | kTargetSegment)) {
    window.segmentLength = reader.Number();
    window.segmentAt = reader.Number();
    const bool fromSource = window.indicator & kSourceSegment;
    const uint64_t limit = fromSource ? sourceLength : total;
    if (window.segmentAt > limit || window.segmentLength > limit - window.segmentAt) {
      throw PatchError{fromSource ? msg::kVcdiffPastSource : msg::kPatchOutOfBounds};
    }
  }
  // The encoding's length says again what its parts say; they must agree.
  Reader encoding{reader.Take(reader.Number()), nullptr};
  encoding.end = reader.at;
  window.targetAt = total;
  window.targetLength = encoding.Number();
  if (window.targetLength > kMaxPatchedSize - total) throw PatchError{msg::kPatchTooLarge};
  window.compressed = encoding.Byte();
  if ((window.compressed & ~7) || (window.compressed && !patch.lzma)) Malformed();
  uint64_t lengths[kSections];
  for (uint64_t& length : lengths) length = encoding.Number();
  if (window.indicator & kAdler32) {
    const uint8_t* sum = encoding.Take(4);
    window.adler32 = static_cast<uint32_t>(sum[0]) << 24 | sum[1] << 16 | sum[2] << 8 | sum[3];
  }
  for (int i = 0; i < kSections; ++i) {
    const uint8_t* bytes = encoding.Take(lengths[i]);
    window.sections[i] = {bytes, bytes + lengths[i]};
  }
  if (encoding.left() != 0) Malformed();
  return window;
}

// The size a compressed section decompresses to, which it begins with.
uint64_t DecompressedSize(Reader& section) {
  const uint64_t size = section.Number();
  if (size == 0) Malformed();
  if (size > kMaxPatchedSize) throw PatchError{msg::kPatchTooLarge};
  return size;
}

// The whole patch's windows checked and measured: what the result needs
// before anything is decoded.
struct Measured {
  VcdiffFacts facts;
  uint64_t decompressed[kSections] = {};  // each section's LZMA stream in all
};

Measured Measure(const uint8_t* patch, int32_t patchLength, uint64_t sourceLength) {
  Measured measured;
  VcdiffFacts& facts = measured.facts;
  Patch opened = OpenPatch(patch, patchLength, facts);
  while (opened.windows.left() > 0) {
    Window window = NextWindow(opened, sourceLength, facts.targetSize);
    facts.targetSize += window.targetLength;
    ++facts.windows;
    if (!(window.indicator & kAdler32)) facts.checksums = false;
    for (int i = 0; i < kSections; ++i) {
      if (window.compressed & (1 << i)) {
        measured.decompressed[i] += DecompressedSize(window.sections[i]);
      }
    }
  }
  return measured;
}

// RFC 3284's default code table: each code is one or two instructions, a
// size of 0 meaning that the size follows in the instruction section.
enum : uint8_t { kNoop, kAdd, kRun, kCopy };

struct Half {
  uint8_t type = kNoop;
  uint8_t size = 0;
  uint8_t mode = 0;
};

struct Code {
  Half first;
  Half second;
};

constexpr int kNearSlots = 4;
constexpr int kSameBlocks = 3;
constexpr int kModes = 2 + kNearSlots + kSameBlocks;

constexpr std::array<Code, 256> MakeCodeTable() {
  std::array<Code, 256> table{};
  int i = 0;
  table[i++] = {{kRun, 0, 0}, {}};
  for (int size = 0; size <= 17; ++size) table[i++] = {{kAdd, uint8_t(size), 0}, {}};
  for (int mode = 0; mode < kModes; ++mode) {
    table[i++] = {{kCopy, 0, uint8_t(mode)}, {}};
    for (int size = 4; size <= 18; ++size) table[i++] = {{kCopy, uint8_t(size), uint8_t(mode)}, {}};
  }
  for (int mode = 0; mode < 6; ++mode) {
    for (int add = 1; add <= 4; ++add) {
      for (int copy = 4; copy <= 6; ++copy) {
        table[i++] = {{kAdd, uint8_t(add), 0}, {kCopy, uint8_t(copy), uint8_t(mode)}};
      }
    }
  }
  for (int mode = 6; mode < kModes; ++mode) {
    for (int add = 1; add <= 4; ++add)
      table[i++] = {{kAdd, uint8_t(add), 0}, {kCopy, 4, uint8_t(mode)}};
  }
  for (int mode = 0; mode < kModes; ++mode) table[i++] = {{kCopy, 4, uint8_t(mode)}, {kAdd, 1, 0}};
  return table;
}

constexpr std::array<Code, 256> kDefaultCodes = MakeCodeTable();

// The address caches of RFC 3284, empty at each window's start.
struct AddressCache {
  uint64_t near[kNearSlots] = {};
  int nextSlot = 0;
  uint64_t same[kSameBlocks * 256] = {};

  // The address of a copy at here; it must lie before here.
  uint64_t Decode(Reader& addresses, uint64_t here, int mode) {
    uint64_t address;
    if (mode == 0) {
      address = addresses.Number();
    } else if (mode == 1) {
      const uint64_t back = addresses.Number();
      if (back > here) throw PatchError{msg::kPatchOutOfBounds};
      address = here - back;
    } else if (mode < 2 + kNearSlots) {
      address = near[mode - 2] + addresses.Number();
    } else {
      address = same[(mode - 2 - kNearSlots) * 256 + addresses.Byte()];
    }
    if (address >= here) throw PatchError{msg::kPatchOutOfBounds};
    near[nextSlot] = address;
    nextSlot = (nextSlot + 1) % kNearSlots;
    same[address % (kSameBlocks * 256)] = address;
    return address;
  }
};

uint32_t Adler32(const uint8_t* bytes, uint64_t length) {
  constexpr uint32_t kBase = 65521;
  // The most bytes before b can overflow 32 bits.
  constexpr uint64_t kBlock = 5552;
  uint32_t a = 1;
  uint32_t b = 0;
  while (length > 0) {
    const uint64_t run = std::min(length, kBlock);
    for (const uint8_t* end = bytes + run; bytes != end; ++bytes) {
      a += *bytes;
      b += a;
    }
    a %= kBase;
    b %= kBase;
    length -= run;
  }
  return b << 16 | a;
}

// The three LZMA streams of a patch, one a kind of section; each runs on
// from window to window and is never finished.
class LzmaSections {
 public:
  LzmaSections(const uint64_t (&decompressed)[kSections]) {
    std::copy(std::begin(decompressed), std::end(decompressed), std::begin(totals_));
  }
  LzmaSections(const LzmaSections&) = delete;
  LzmaSections& operator=(const LzmaSections&) = delete;
  ~LzmaSections() {
    for (lzma_stream& stream : streams_) lzma_end(&stream);
  }

  // The section's bytes decompressed; they stay until the next call for the
  // same kind of section.
  Reader Decompress(int kind, Reader section) {
    const uint64_t size = DecompressedSize(section);
    lzma_stream& stream = streams_[kind];
    if (!opened_[kind]) {
      Open(stream, section, totals_[kind]);
      opened_[kind] = true;
    }
    OwnedBlock& buffer = buffers_[kind];
    uint64_t& capacity = capacities_[kind];
    stream.next_in = section.at;
    stream.avail_in = static_cast<size_t>(section.left());
    uint64_t produced = 0;
    // The buffer grows as the output comes, so that a size the patch only
    // claims takes no memory.
    while (produced < size) {
      if (produced == capacity) {
        const uint64_t grown = std::min(size, std::max<uint64_t>(capacity * 2, 1 << 16));
        if (!ResizeOwnedBlock(buffer, static_cast<size_t>(grown))) {
          throw PatchError{msg::kOutOfMemory};
        }
        capacity = grown;
      }
      stream.next_out = buffer.get() + produced;
      stream.avail_out = static_cast<size_t>(std::min(capacity, size) - produced);
      const lzma_ret result = lzma_code(&stream, LZMA_RUN);
      produced = static_cast<uint64_t>(stream.next_out - buffer.get());
      if (result == LZMA_MEM_ERROR) throw PatchError{msg::kOutOfMemory};
      if (result != LZMA_OK) Malformed();
    }
    if (stream.avail_in != 0) Malformed();
    return {buffer.get(), buffer.get() + size};
  }

 private:
  // A stream begins with the .xz stream header and one block header that
  // names LZMA2 alone, as xdelta3 writes them. The dictionary is cut to what
  // the stream decompresses to in all, and to the largest that xdelta3's
  // presets write (-9: 64 MiB): a larger size in the header would take
  // memory that no copy of an xdelta3 patch reaches.
  static void Open(lzma_stream& stream, Reader& section, uint64_t total) {
    lzma_stream_flags flags;
    if (lzma_stream_header_decode(&flags, section.Take(LZMA_STREAM_HEADER_SIZE)) != LZMA_OK) {
      Malformed();
    }
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 0;
    block.check = flags.check;
    block.filters = filters;
    if (section.left() == 0) Malformed();
    block.header_size = lzma_block_header_size_decode(*section.at);
    if (lzma_block_header_decode(&block, nullptr, section.Take(block.header_size)) != LZMA_OK) {
      Malformed();
    }
    lzma_ret result = LZMA_OPTIONS_ERROR;
    if (filters[0].id == LZMA_FILTER_LZMA2 && filters[1].id == LZMA_VLI_UNKNOWN) {
      auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
      constexpr uint64_t kLargestPreset = uint64_t{64} << 20;
      const uint64_t reach = std::clamp<uint64_t>(total, LZMA_DICT_SIZE_MIN, kLargestPreset);
      options->dict_size = static_cast<uint32_t>(std::min<uint64_t>(options->dict_size, reach));
      result = lzma_raw_decoder(&stream, filters);
    }
    lzma_filters_free(filters, nullptr);
    if (result == LZMA_MEM_ERROR) throw PatchError{msg::kOutOfMemory};
    if (result != LZMA_OK) Malformed();
  }

  lzma_stream streams_[kSections] = {};
  bool opened_[kSections] = {};
  OwnedBlock buffers_[kSections];
  uint64_t capacities_[kSections] = {};
  uint64_t totals_[kSections] = {};
};

// Decodes one window into its place in result, which holds the windows
// before it; source is the image.
void DecodeWindow(Window& window, LzmaSections& lzma, const uint8_t* source, uint8_t* result) {
  for (int i = 0; i < kSections; ++i) {
    if (window.compressed & (1 << i)) window.sections[i] = lzma.Decompress(i, window.sections[i]);
  }
  Reader& data = window.sections[kData];
  Reader& instructions = window.sections[kInstructions];
  Reader& addresses = window.sections[kAddresses];
  const uint8_t* segment = nullptr;
  if (window.indicator & kSourceSegment) segment = source + window.segmentAt;
  if (window.indicator & kTargetSegment) segment = result + window.segmentAt;
  const uint64_t segmentLength = window.segmentLength;
  uint8_t* out = result + window.targetAt;
  const uint64_t length = window.targetLength;
  uint64_t done = 0;
  AddressCache cache;
  while (instructions.left() > 0) {
    const Code& code = kDefaultCodes[instructions.Byte()];
    for (const Half& half : {code.first, code.second}) {
      if (half.type == kNoop) continue;
      const uint64_t size = half.size != 0 ? half.size : instructions.Number();
      if (size > length - done) throw PatchError{msg::kPatchOutOfBounds};
      uint8_t* to = out + done;
      switch (half.type) {
        case kAdd: std::memcpy(to, data.Take(size), static_cast<size_t>(size)); break;
        case kRun: std::memset(to, data.Byte(), static_cast<size_t>(size)); break;
        default: {
          const uint64_t address = cache.Decode(addresses, segmentLength + done, half.mode);
          if (address < segmentLength) {
            // A copy from the segment stays inside it.
            if (size > segmentLength - address) throw PatchError{msg::kPatchOutOfBounds};
            std::memcpy(to, segment + address, static_cast<size_t>(size));
          } else {
            // Byte by byte: a copy may repeat the bytes it is writing.
            const uint8_t* from = out + (address - segmentLength);
            if (from + size <= to) {
              std::memcpy(to, from, static_cast<size_t>(size));
            } else {
              for (uint64_t i = 0; i < size; ++i) to[i] = from[i];
            }
          }
        }
      }
      done += size;
    }
  }
  if (done != length || data.left() != 0 || addresses.left() != 0) Malformed();
  if ((window.indicator & kAdler32) && Adler32(out, length) != window.adler32) {
    throw PatchError{msg::kVcdiffWindowChecksum};
  }
}

}  // namespace

bool HasVcdiffHeader(const uint8_t* patch, int32_t patchLength) {
  return patchLength >= 5 && std::memcmp(patch, kVcdiffHeader, 4) == 0 && (patch[4] & ~7) == 0;
}

VcdiffFacts ReadVcdiff(const uint8_t* patch, int32_t patchLength, uint64_t sourceLength) {
  return Measure(patch, patchLength, sourceLength).facts;
}

void ApplyVcdiff(TargetImage& image, const uint8_t* patch, int32_t patchLength) {
  const uint8_t* source = image.bytes.get();
  const auto sourceLength = static_cast<uint64_t>(image.length);
  const Measured measured = Measure(patch, patchLength, sourceLength);
  // One byte more, so that an empty result still has a block.
  OwnedBlock built(AllocateBlock(static_cast<size_t>(measured.facts.targetSize) + 1));
  if (!built) throw PatchError{msg::kOutOfMemory};
  LzmaSections lzma(measured.decompressed);
  VcdiffFacts facts;
  Patch opened = OpenPatch(patch, patchLength, facts);
  uint64_t total = 0;
  while (opened.windows.left() > 0) {
    Window window = NextWindow(opened, sourceLength, total);
    DecodeWindow(window, lzma, source, built.get());
    total += window.targetLength;
  }
  image.bytes = std::move(built);
  image.length = static_cast<int32_t>(total);
}

}  // namespace kresp
