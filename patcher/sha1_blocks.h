#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1's compression of whole 64-byte blocks, in two forms that give the
// same state: one in plain C++ for every machine, and one with the
// processor's SHA instructions where it has them.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count);

// False, with state untouched, where the processor lacks the instructions.
bool Sha1BlocksAccelerated(uint32_t state[5], const uint8_t* blocks, size_t count);
