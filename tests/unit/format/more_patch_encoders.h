#pragma once

// Small EBP, PPF and APS writers for the tests, written from the formats'
// documentation alone.

#include <cstdint>
#include <string>
#include <vector>

#include "aps.h"
#include "patch_encoders.h"

namespace kresp::test {

inline std::string LittleEndian64(uint64_t value) {
  return LittleEndian(static_cast<uint32_t>(value)) +
         LittleEndian(static_cast<uint32_t>(value >> 32));
}

inline std::string Padded(std::string text, size_t size) {
  text.resize(size, ' ');
  return text;
}

// One changed run of bytes: where it starts and its new bytes.
struct Change {
  uint32_t offset;
  std::string bytes;
};

// The changes that turn source into a target of the same size, in runs of
// at most 255 bytes.
inline std::vector<Change> ChangesBetween(const std::string& source, const std::string& target) {
  std::vector<Change> changes;
  for (size_t i = 0; i < target.size();) {
    if (i < source.size() && source[i] == target[i]) {
      ++i;
      continue;
    }
    Change change{static_cast<uint32_t>(i), {}};
    while (i < target.size() && (i >= source.size() || source[i] != target[i]) &&
           change.bytes.size() < 255) {
      change.bytes += target[i++];
    }
    changes.push_back(change);
  }
  return changes;
}

inline std::string IpsOf(const std::vector<Change>& changes) {
  std::string patch = "PATCH";
  for (const Change& c : changes) {
    patch += {static_cast<char>(c.offset >> 16), static_cast<char>(c.offset >> 8),
              static_cast<char>(c.offset), 0, static_cast<char>(c.bytes.size())};
    patch += c.bytes;
  }
  return patch + "EOF";
}

struct PpfOptions {
  int version;
  bool blockCheck;
  bool undo;
  std::string fileId;  // empty: no FILE_ID.DIZ
};

// A PPF patch of the changes; block check and source size taken from source.
inline std::string Ppf(const std::string& source, const std::vector<Change>& changes,
                       const PpfOptions& options) {
  std::string patch = "PPF" + std::to_string(options.version) + "0";
  patch += static_cast<char>(options.version - 1);
  patch += Padded("test patch", 50);
  std::string block =
      source.size() >= 0x9320 + 1024 ? source.substr(0x9320, 1024) : std::string(1024, '\0');
  if (options.version == 2) {
    patch += LittleEndian(static_cast<uint32_t>(source.size())) + block;
  } else if (options.version == 3) {
    patch += {0, static_cast<char>(options.blockCheck), static_cast<char>(options.undo), 0};
    if (options.blockCheck) patch += block;
  }
  for (const Change& c : changes) {
    patch += options.version == 3 ? LittleEndian64(c.offset) : LittleEndian(c.offset);
    patch += static_cast<char>(c.bytes.size());
    patch += c.bytes;
    if (options.undo) patch += source.substr(c.offset, c.bytes.size());
  }
  if (!options.fileId.empty()) {
    patch += "@BEGIN_FILE_ID.DIZ" + options.fileId + "@END_FILE_ID.DIZ";
    const auto length = static_cast<uint32_t>(options.fileId.size());
    patch += options.version == 2
                 ? LittleEndian(length)
                 : std::string{static_cast<char>(length), static_cast<char>(length >> 8)};
  }
  return patch;
}

inline std::string LittleEndian16(uint16_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

// The GBA form: every 64 KiB block in which the files differ, XORed.
inline std::string ApsGba(const std::string& source, const std::string& target) {
  std::string patch = "APS1" + LittleEndian(static_cast<uint32_t>(source.size())) +
                      LittleEndian(static_cast<uint32_t>(target.size()));
  const size_t span = std::max(source.size(), target.size());
  auto at = [](const std::string& s, size_t i) -> char { return i < s.size() ? s[i] : '\0'; };
  for (size_t offset = 0; offset < span; offset += kApsGbaBlock) {
    std::string mask(kApsGbaBlock, '\0');
    bool differs = false;
    for (size_t i = 0; i < kApsGbaBlock; ++i) {
      mask[i] = static_cast<char>(at(source, offset + i) ^ at(target, offset + i));
      differs = differs || mask[i] != 0;
    }
    if (!differs) continue;
    auto crc = [&](const std::string& s) {
      return ApsBlockCrc(reinterpret_cast<const uint8_t*>(s.data()), s.size(), offset);
    };
    patch += LittleEndian(static_cast<uint32_t>(offset)) + LittleEndian16(crc(source)) +
             LittleEndian16(crc(target)) + mask;
  }
  return patch;
}

// The N64 form, with the cartridge header of source when n64 is set; a run
// of one byte repeated is written as a repeat record.
inline std::string ApsN64(const std::string& source, const std::string& target, bool n64) {
  std::string patch = "APS10";
  patch += {static_cast<char>(n64), 0};
  patch += Padded("test patch", 50);
  if (n64) {
    patch += '\1';
    patch += source.substr(0x3C, 3) + source.substr(0x10, 8) + std::string(5, '\0');
  }
  patch += LittleEndian(static_cast<uint32_t>(target.size()));
  for (const Change& c : ChangesBetween(source, target)) {
    patch += LittleEndian(c.offset);
    if (c.bytes.size() > 2 && c.bytes.find_first_not_of(c.bytes[0]) == std::string::npos) {
      patch += {0, c.bytes[0], static_cast<char>(c.bytes.size())};
    } else {
      patch += static_cast<char>(c.bytes.size()) + c.bytes;
    }
  }
  return patch;
}

}  // namespace kresp::test
