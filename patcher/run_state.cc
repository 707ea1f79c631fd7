/*
 * Frees the image and the data buffer when a run is destroyed.
 */
#include "run_state.h"

#include "image_memory.h"

Run::~Run() {
  FreeBlock(image.bytes);
  FreeBlock(data.bytes);
}
