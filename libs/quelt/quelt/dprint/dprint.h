// Debug printing straight to file descriptor 1: every call writes its bytes
// unbuffered, so the text survives a crash that follows it and never waits
// behind a stdio buffer.
#pragma once

#include <cstddef>
#include <cstdint>

void debug_putchar(char c);
void debug_write(const char* c, int i);

// A null pointer prints "NULL"; lines end with carriage return and line feed.
void debug_print(const char* c);
int debug_strlen(const char* c);
void debug_print_newline();

// Upper-case hex digits, most significant first, fixed width.
void debug_printhex_uint4(uint8_t b);
void debug_printhex_uint8(uint8_t b);
void debug_printhex_uint16(uint16_t a);
void debug_printhex_uint32(uint32_t a);
void debug_printhex_uint64(uint64_t a);
// The n bytes at arg read as a little-endian number: last byte first.
void debug_printhex_n(uint8_t* arg, int n);

void debug_printhex_char(char a);
void debug_printhex_unsigned_char(unsigned char a);
void debug_printhex_signed_char(signed char a);
void debug_printhex_unsigned_short(unsigned short a);
void debug_printhex_signed_short(signed short a);
void debug_printhex_unsigned_int(unsigned int a);
void debug_printhex_signed_int(signed int a);
void debug_printhex_unsigned_long(unsigned long a);
void debug_printhex_signed_long(signed long a);
void debug_printhex_unsigned_long_long(unsigned long long a);
void debug_printhex_signed_long_long(signed long long a);

// Bytes in memory order, or from the last byte for the reversed form.
void debug_writehex(const void* ptr, uint16_t size);
void debug_writehex_reversed(const void* ptr, uint16_t size);

// "0" and "1", most significant bit first, fixed width.
void debug_printbin_uint4(uint8_t b);
void debug_printbin_uint8(uint8_t b);
void debug_printbin_uint16(uint16_t a);
void debug_printbin_uint32(uint32_t a);
void debug_printbin_uint64(uint64_t a);
void debug_writebin(const void* ptr, uint16_t size);
void debug_writebin_reversed(const void* ptr, uint16_t size);

// Decimal without width; negative values with a leading "-".
void debug_printdec_uint64(uint64_t a);
void debug_printdec_signed_char(signed char a);
void debug_printdec_signed_short(signed short a);
void debug_printdec_signed_int(signed int a);
void debug_printdec_signed_long(signed long a);
void debug_printdec_signed_long_long(signed long long a);
void debug_printdec_unsigned_char(unsigned char a);
void debug_printdec_unsigned_short(unsigned short a);
void debug_printdec_unsigned_int(unsigned int a);
void debug_printdec_unsigned_long(unsigned long a);
void debug_printdec_unsigned_long_long(unsigned long long a);
void debug_printdec_uint8(uint8_t a);
void debug_printdec_uint16(uint16_t a);
void debug_printdec_uint32(uint32_t a);

// Bit-pattern tests of an IEEE 754 double. They live in a namespace because
// the C library declares functions of the same names.
namespace quelt {
uint64_t __DOUBLE_BITS(double a);
int __isnan(double a);
int __isinf(double a);
} // namespace quelt

// "nan", "+inf", "-inf"; otherwise the value in fixed point with `prec`
// digits after the point, rounded half away from zero (1.999 at precision 2
// prints "2.00").
void debug_printdec_double_prec(double a, int prec);
void debug_printdec_float_prec(float a, int prec);

// A pointer is 16 hex digits.
void debug_printhex_ptr(const void* v);
void dprptr(const void* v);
void dprptrln(const void* v);

// 8 bytes a line: "0x", the address, ":", the bytes in hex, then as text.
void debug_print_dump(const void* mem, uint16_t len);

// Checks that the calling conventions of the output routines hold.
void debug_asmlink_test();
uint8_t debug_asmlink_ret8();
uint16_t debug_asmlink_ret16();
uint32_t debug_asmlink_ret32();
uint64_t debug_asmlink_ret64();
void debug_asmlink_args8x1(uint8_t a);
void debug_asmlink_args8x2(uint8_t a, uint8_t b);
void debug_asmlink_args8x3(uint8_t a, uint8_t b, uint8_t c);
void debug_asmlink_args8x4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void debug_asmlink_args16x1(uint16_t a);
void debug_asmlink_args16x2(uint16_t a, uint16_t b);
void debug_asmlink_args16x3(uint16_t a, uint16_t b, uint16_t c);
void debug_asmlink_args16x4(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
void debug_asmlink_args32x1(uint32_t a);
void debug_asmlink_args32x2(uint32_t a, uint32_t b);
void debug_asmlink_args32x3(uint32_t a, uint32_t b, uint32_t c);
void debug_asmlink_args32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
