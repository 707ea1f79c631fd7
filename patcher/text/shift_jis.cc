#include "shift_jis.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "cp932_table.h"
#include "utf8.h"

namespace kresp {

namespace {

constexpr uint16_t kNoSingleByte = 0xFFFF;

// The pair's code point, or 0 when it is no character.
uint16_t PairCodePoint(unsigned char lead, unsigned char trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  int column;
  if (trail >= 0x40 && trail <= 0x7E) {
    column = trail - 0x40;
  } else if (trail >= 0x80 && trail <= 0xFC) {
    column = trail - 0x80 + 63;
  } else {
    return 0;
  }
  return kCp932DoubleByte[row * kCp932Trails + column];
}

void AppendEscaped(std::string& out, const char* format, uint32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  out.append(text, static_cast<size_t>(n));
}

// Reads one UTF-8 character at text[at]: its length, or 0 when the bytes
// there are not UTF-8 (overlong forms and surrogates included).
size_t ReadUtf8(std::string_view text, size_t at, uint32_t& point) {
  char32_t c;
  const size_t length = DecodeUtf8(text, at, c);
  if (length == 0 || (c >= 0xD800 && c < 0xE000)) return 0;
  point = c;
  return length;
}

// The character's Shift_JIS bytes appended; false when code page 932 lacks it.
bool AppendShiftJis(std::string& out, uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
    return true;
  }
  const Cp932Encoding* end = kCp932Encodings + kCp932EncodingCount;
  const Cp932Encoding* found =
      std::lower_bound(kCp932Encodings, end, point,
                       [](const Cp932Encoding& e, uint32_t p) { return e.codePoint < p; });
  if (found == end || found->codePoint != point) return false;
  if (found->bytes >= 0x100) out += static_cast<char>(found->bytes >> 8);
  out += static_cast<char>(found->bytes & 0xFF);
  return true;
}

}  // namespace

bool IsShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

namespace {

// Reads text into out; false at the first byte that begins no character,
// or, when escape is set, shows that byte as \xNN and reads on.
bool ReadShiftJis(std::string_view text, bool escape, std::string& out) {
  out.reserve(text.size() * 3 / 2);
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (IsShiftJisLeadByte(byte) && at + 1 < text.size()) {
      const uint16_t point = PairCodePoint(byte, static_cast<unsigned char>(text[at + 1]));
      if (point != 0) {
        AppendUtf8(out, point);
        at += 2;
        continue;
      }
    }
    const uint16_t point = kCp932SingleByte[byte];
    if (point != kNoSingleByte) {
      AppendUtf8(out, point);
    } else if (escape) {
      AppendEscaped(out, "\\x%02X", byte);
    } else {
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view text) {
  std::string out;
  ReadShiftJis(text, true, out);
  return out;
}

bool ShiftJisToUtf8(std::string_view text, std::string& utf8) {
  std::string out;
  if (!ReadShiftJis(text, false, out)) return false;
  utf8 = std::move(out);
  return true;
}

bool Utf8ToShiftJis(std::string_view text, std::string& shiftJis) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    uint32_t point;
    const size_t length = ReadUtf8(text, at, point);
    if (length == 0 || !AppendShiftJis(out, point)) return false;
    at += length;
  }
  shiftJis = std::move(out);
  return true;
}

std::string Utf8ToShiftJisLenient(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    uint32_t point;
    const size_t length = ReadUtf8(text, at, point);
    if (length == 0) {
      AppendEscaped(out, "\\x%02X", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (!AppendShiftJis(out, point)) AppendEscaped(out, "\\u{%X}", point);
    at += length;
  }
  return out;
}

}  // namespace kresp
