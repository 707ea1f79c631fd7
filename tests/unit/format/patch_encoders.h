#pragma once

// Small BPS and UPS writers for the tests, written from the formats alone:
// round trips and hand-built faults without any other program.

#include <algorithm>
#include <cstdint>
#include <string>

#include "digests.h"

namespace kresp::test {

inline uint32_t CrcOf(const std::string& bytes) {
  return Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The formats' numbers: seven bits a byte, the top bit ending the number.
inline std::string Number(uint64_t value) {
  std::string bytes;
  for (;;) {
    const auto low = static_cast<char>(value & 0x7F);
    value >>= 7;
    if (value == 0) return bytes + static_cast<char>(0x80 | low);
    bytes += low;
    --value;
  }
}

inline std::string LittleEndian(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// The trailer: both files' CRC-32s, then the patch's own over all before it.
inline std::string WithTrailer(std::string body, uint32_t sourceCrc, uint32_t targetCrc) {
  body += LittleEndian(sourceCrc) + LittleEndian(targetCrc);
  return body + LittleEndian(CrcOf(body));
}

enum BpsAction { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

inline std::string Action(BpsAction action, uint64_t length) {
  return Number((length - 1) << 2 | action);
}

// A copy's relative move, its sign in the low bit.
inline std::string Move(int64_t distance) {
  return Number(static_cast<uint64_t>(distance < 0 ? -distance : distance) << 1 |
                (distance < 0 ? 1 : 0));
}

inline std::string Bps(const std::string& source, const std::string& target,
                       const std::string& actions, const std::string& metadata = "") {
  return WithTrailer("BPS1" + Number(source.size()) + Number(target.size()) +
                         Number(metadata.size()) + metadata + actions,
                     CrcOf(source), CrcOf(target));
}

// A BPS patch of SourceRead where the files agree and TargetRead elsewhere.
inline std::string EncodeBps(const std::string& source, const std::string& target) {
  std::string actions;
  for (size_t at = 0; at < target.size();) {
    const bool same = at < source.size() && source[at] == target[at];
    size_t end = at;
    while (end < target.size() && (end < source.size() && source[end] == target[end]) == same) {
      ++end;
    }
    actions += Action(same ? kSourceRead : kTargetRead, end - at);
    if (!same) actions += target.substr(at, end - at);
    at = end;
  }
  return Bps(source, target, actions);
}

inline std::string EncodeUps(const std::string& source, const std::string& target) {
  std::string patch = "UPS1" + Number(source.size()) + Number(target.size());
  const size_t span = std::max(source.size(), target.size());
  auto x = [&](size_t i) {
    return static_cast<char>((i < source.size() ? source[i] : 0) ^
                             (i < target.size() ? target[i] : 0));
  };
  size_t last = 0;
  for (size_t i = 0; i < span; ++i) {
    if (x(i) == 0) continue;
    patch += Number(i - last);
    for (; i < span && x(i) != 0; ++i) patch += x(i);
    patch += '\0';
    last = i + 1;
  }
  return WithTrailer(patch, CrcOf(source), CrcOf(target));
}

}  // namespace kresp::test
