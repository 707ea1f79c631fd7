#pragma once

#include <cstdint>

#include "run_state.h"

// Applies an IPS patch to the image. The whole patch is checked before the
// image is touched, so a failing patch leaves bytes and length as they were.
void ApplyIps(TargetImage& image, const uint8_t* patch, int32_t patchLength);

void DoIpsO(Run& run, const char* args);  // IPS patch file name
