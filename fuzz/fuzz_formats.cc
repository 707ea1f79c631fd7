// The older patch formats' decoders on any patch: EBP, PPF, APS and bsdiff.
//
// Input: one byte choosing the decoder (its value modulo 4: EBP, PPF, APS,
// bsdiff), two bytes of source length (big-endian), one byte seeding the
// source's contents, then the patch.
//
// Checks: a refused patch leaves the image's bytes and length as they were;
// PPF keeps the length; APS and bsdiff give the size their header names.
#include <cstring>
#include <vector>

#include "aps.h"
#include "bdf.h"
#include "ebp.h"
#include "ips.h"
#include "patch_harness.h"
#include "ppf.h"

namespace kresp {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size - 4 > INT32_MAX) return 0;
  const int decoder = data[0] % 4;
  const size_t sourceLength = data[1] << 8 | data[2];
  std::vector<uint8_t> source(sourceLength + 1);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 + data[3]);
  const std::vector<uint8_t> patch(data + 4, data + size);
  const auto length = static_cast<int32_t>(patch.size());
  TargetImage image;
  image.bytes.reset(AllocateBlock(source.size()));
  std::memcpy(image.bytes.get(), source.data(), source.size());
  image.length = static_cast<int32_t>(source.size());
  int64_t expected = -1;  // the result's length, when the format names it
  try {
    switch (decoder) {
      case 0: {
        const int32_t ipsLength = EbpIpsLength(patch.data(), length);
        if (ipsLength == 0) return 0;
        ApplyIps(image, patch.data(), ipsLength);
        break;
      }
      case 1:
        expected = image.length;
        ApplyPpf(image, patch.data(), length);
        break;
      case 2:
        expected = ReadAps(patch.data(), length).targetSize;
        ApplyAps(image, patch.data(), length);
        break;
      default:
        expected = static_cast<int64_t>(ReadBdf(patch.data(), length).targetSize);
        ApplyBdf(image, patch.data(), length);
        break;
    }
  } catch (const PatchError&) {
    if (static_cast<size_t>(image.length) != source.size() ||
        std::memcmp(image.bytes.get(), source.data(), source.size()) != 0) {
      FailHarness("a refused patch changed the image");
    }
    return 0;
  }
  if (expected >= 0 && image.length != expected) FailHarness("the result's length is wrong");
  return 0;
}

}  // namespace kresp
