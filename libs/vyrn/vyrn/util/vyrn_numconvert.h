// Number-to-text conversion into a caller's buffer. Every routine writes a
// NUL-terminated text and returns a pointer to that NUL, so the length is the
// result minus the buffer's start. Nothing allocates, nothing fails.
#pragma once

#include <cstdint>

// Room the caller must provide, text plus NUL.
constexpr int VYRN_ITOA_DEC_ROOM = 21;
constexpr int VYRN_ITOA_HEX_ROOM = 18;
constexpr int VYRN_ITOA_BIN_ROOM = 66;
// Floating point: a sign, the 309 integer digits of the largest double, the
// point and VYRN_MAX_PRECISION digits. Magnitudes from 2^63 on are written
// exactly (they are integers); a long double beyond the largest double is
// written as an infinity.
constexpr int VYRN_FTOA_ROOM = 1 + 309 + 1 + 14 + 1;
// Largest number of digits after the point.
constexpr int VYRN_MAX_PRECISION = 14;

char* __vyrn_itoa(int64_t num, char* buf, uint8_t base);
char* __vyrn_utoa(uint64_t num, char* buf, uint8_t base);
char* __vyrn_ldtoa(long double f, char* buf, int8_t precision);
char* __vyrn_dtoa(double f, char* buf, int8_t precision);
char* __vyrn_ftoa(float f, char* buf, int8_t precision);
char* __vyrn_return_inf(char* buf, bool neg);
char* __vyrn_return_nan(char* buf);
