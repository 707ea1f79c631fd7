#pragma once

#include <cstdint>
#include <string>

namespace kresp {

// An EBP patch: an IPS patch whose EOF footer is followed by a JSON object
// of metadata (title, author, description) instead of the end of the file.

// The length of the IPS patch within it (header, records and footer) when the patch is
// an EBP patch, else 0.
int32_t EbpIpsLength(const uint8_t* patch, int32_t patchLength);

// The metadata text of an EBP patch, as the patch holds it.
std::string EbpMetadata(const uint8_t* patch, int32_t patchLength);

}  // namespace kresp
