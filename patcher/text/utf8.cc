/*
 * Turns code points into UTF-8 bytes and back; neither direction refuses surrogates, while the
 * decoder rejects overlong, cut-short and out-of-range sequences by returning 0.
 */
#include "utf8.h"

#include <cstdint>

namespace kresp {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// at must be below text.size(). c may have been written even when the result is 0, so callers look
// at the length first.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& c) {
  const uint8_t lead = static_cast<uint8_t>(text[at]);
  size_t length;
  char32_t smallest;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, smallest = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, smallest = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, smallest = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // E0 80 80 collects 0, below 0x800, and F4 90 80 80 collects 0x110000: the lead byte alone rules
  // out neither.
  if (c < smallest || c > 0x10FFFF) return 0;
  return length;
}

}  // namespace kresp
