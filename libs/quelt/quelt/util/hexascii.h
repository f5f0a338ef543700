// Bytes as text of two upper-case hex digits each, high half first.
#pragma once

#include <cstdint>

// Value of one upper-case hex digit, or -1 for any other character.
int hex2half(char c);
// Upper-case hex digit of the low four bits of `half`.
char half2hex(uint8_t half);
// The byte written by the two digits at `hex`; -1 when either is not an
// upper-case hex digit.
int hex2byte(const char* hex);

// Writes 2 * size characters to `out`, without a terminator.
void hexascii_encode(const void* indata, int size, void* out);
// Reads size / 2 bytes from the pairs at `indata` (an odd last character is
// ignored) and returns how many were written to `out`; decoding stops at the
// first pair that is not two upper-case hex digits.
int hexascii_decode(const void* indata, int size, void* out);
