#pragma once

#include <cstdint>

#include "run_state.h"

namespace kresp {

// The patch formats a file may hold in a script's place.
enum class PatchFormat { kNone, kIps, kBps, kUps, kEbp, kPpf, kAps, kBdf, kVcdiff };

// What the file's content is: a BPS, UPS, PPF, APS, bsdiff or xdelta
// (VCDIFF) patch by its header alone (a script cannot begin so, and a
// damaged patch must be refused, not run), an IPS patch when the whole file
// is one (PATCH, records, EOF and at most a truncation), an EBP patch when it
// is one up to EOF and a JSON object follows, otherwise none, for a script,
// which may well begin "PATCH".
PatchFormat RecognisePatch(const uint8_t* bytes, int32_t length);

// Whether a file's first five bytes (or all, when it is shorter) begin as
// some patch format does, so that it is worth reading whole to recognise.
bool BeginsLikePatch(const uint8_t* head, int32_t length);

// Applies a patch to the run's image. A BPS or UPS patch made from another
// file asks whether to go on, as \hash_pre does, showing both sizes and
// CRC-32s; a result other than the patch's own marks the run's result as
// differing. An xdelta patch carries no check of its source: one that reads
// past it, or whose windows' Adler-32s fail, is refused.
void ApplyPatch(Run& run, PatchFormat format, const uint8_t* bytes, int32_t length);

// When the file named in a script's place on the command line is a patch,
// applies it and returns true; otherwise returns false, having changed
// nothing, for the file to be run as a script.
bool ApplyPatchInScriptsPlace(Run& run, const char* path);

void DoBpsO(Run& run, const char* args);     // BPS patch file name
void DoUpsO(Run& run, const char* args);     // UPS patch file name
void DoXdeltaO(Run& run, const char* args);  // xdelta patch file name

}  // namespace kresp
