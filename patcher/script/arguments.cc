#include "arguments.h"

namespace kresp {

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ScanHex(const char*& p, int32_t& value, int maxWidth) {
  const char* q = p;
  while (IsScanSpace(*q)) ++q;
  const char* limit = nullptr;  // first character the width forbids
  if (maxWidth > 0) limit = q + maxWidth;
  auto allowed = [&](const char* at) { return limit == nullptr || at < limit; };

  bool negative = false;
  if (allowed(q) && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  if (allowed(q) && *q == '0' && allowed(q + 1) && (q[1] == 'x' || q[1] == 'X')) {
    q += 2;
  }
  uint32_t accumulated = 0;
  const char* digits = q;
  // The NUL ends the text and is no digit, so the loop never reads past it.
  while (allowed(q) && HexDigit(*q) >= 0) {
    accumulated = accumulated * 16u + static_cast<uint32_t>(HexDigit(*q));
    ++q;
  }
  if (q == digits) return false;  // a sign or a prefix with no digit
  if (negative) accumulated = 0u - accumulated;
  value = static_cast<int32_t>(accumulated);
  p = q;
  return true;
}

bool ScanWord(const char*& p, std::string_view& word) {
  const char* q = p;
  while (IsScanSpace(*q)) ++q;
  const char* start = q;
  while (*q != '\0' && !IsScanSpace(*q)) ++q;
  if (q == start) return false;
  word = std::string_view(start, static_cast<size_t>(q - start));
  p = q;
  return true;
}

}  // namespace kresp
