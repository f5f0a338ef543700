// Search for a run of bytes inside another.
#pragma once

#include <cstddef>

// The first occurrence of the `s_len` bytes at `s` in the `l_len` bytes at
// `l`; null when either length is 0 or the sought run is the longer.
void* quelt_memmem(const void* l, size_t l_len, const void* s, size_t s_len);
