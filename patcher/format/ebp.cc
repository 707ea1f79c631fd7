#include "ebp.h"

#include "byte_fields.h"
#include "ips.h"

namespace kresp {

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the bytes hold one JSON object as its outer shape: '{' first and
// '}' last, blanks aside, and no NUL, which no JSON text holds.
bool IsJsonObject(const uint8_t* at, const uint8_t* end) {
  while (at < end && IsSpace(*at)) ++at;
  while (end > at && IsSpace(end[-1])) --end;
  if (end - at < 2 || *at != '{' || end[-1] != '}') return false;
  for (; at < end; ++at) {
    if (*at == 0) return false;
  }
  return true;
}

}  // namespace

int32_t EbpIpsLength(const uint8_t* patch, int32_t patchLength) {
  if (!HasIpsHeader(patch, patchLength)) return 0;
  const uint8_t* end = patch + patchLength;
  // The records are walked as IPS readers walk them: the first offset that
  // reads "EOF" is the footer.
  const uint8_t* at = patch + sizeof kIpsHeader;
  while (end - at >= 3) {
    if (TextAt(at, end, "EOF")) {
      const auto ipsLength = static_cast<int32_t>(at + 3 - patch);
      return IsJsonObject(at + 3, end) && IsWellFormedIps(patch, ipsLength) ? ipsLength : 0;
    }
    if (end - at < 5) return 0;
    const int32_t size = at[3] << 8 | at[4];
    const int32_t body = size == 0 ? 3 : size;
    if (end - at - 5 < body) return 0;
    at += 5 + body;
  }
  return 0;
}

std::string EbpMetadata(const uint8_t* patch, int32_t patchLength) {
  const int32_t ipsLength = EbpIpsLength(patch, patchLength);
  if (ipsLength == 0) return {};
  return std::string(reinterpret_cast<const char*>(patch + ipsLength),
                     static_cast<size_t>(patchLength - ipsLength));
}

}  // namespace kresp
