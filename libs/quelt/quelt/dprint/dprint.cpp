/*
 * Debug output routines that write straight to descriptor 1 through POSIX write, with no stdio
 * buffering in between. Every routine ends up in debug_write. The hex, binary and decimal printers
 * build their digits in a local buffer and hand the whole run over in one call. The dump builds
 * each line as a string before writing it. The link-test functions print fixed text, return fixed
 * bit patterns, or print their arguments in hex, each followed by a colon.
 */
#include <quelt/dprint/dprint.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <quelt/util/charclass.h>
#include <quelt/util/hexascii.h>

// A zero or negative count writes nothing.
void debug_write(const char* c, int i) {
    // One write call in the usual case; a short write or a signal only makes
    // it continue with the rest.
    size_t left = i > 0 ? static_cast<size_t>(i) : 0;
    while (left > 0) {
        ssize_t n = ::write(1, c, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Any error other than an interrupted call drops the rest of the buffer without
            // telling the caller.
            return;
        }
        c += n;
        left -= static_cast<size_t>(n);
    }
}

void debug_putchar(char c) {
    debug_write(&c, 1);
}

// Counts up to the terminating NUL, so c must not be null; debug_print replaces a null pointer
// before calling this.
int debug_strlen(const char* c) {
    int n = 0;
    while (c[n] != '\0')
        ++n;
    return n;
}

void debug_print(const char* c) {
    // A null pointer prints the text NULL instead of being read.
    if (c == nullptr)
        c = "NULL";
    debug_write(c, debug_strlen(c));
}

void debug_print_newline() {
    // Lines end in a carriage return and a line feed, not a line feed alone.
    debug_write("\r\n", 2);
}

// --- hex

namespace {

// Writes the lowest 4*digits bits, most significant nibble first; digits may be at most 16, the
// size of buf. For 0xBEEF with 4 digits, the shifts are 12, 8, 4 and 0.
void print_hex_bits(uint64_t a, int digits) {
    char buf[16];
    for (int i = 0; i < digits; ++i)
        buf[i] = half2hex(static_cast<uint8_t>(a >> (4 * (digits - 1 - i))));
    debug_write(buf, digits);
}

// Writes bits characters, most significant first; bits may be at most 64. For 5 with 4 bits, this
// gives 0101.
void print_bin_bits(uint64_t a, int bits) {
    char buf[64];
    for (int i = 0; i < bits; ++i)
        buf[i] = ((a >> (bits - 1 - i)) & 1) ? '1' : '0';
    debug_write(buf, bits);
}

// Each of the size bytes at ptr through print, in memory order or from the
// last byte.
void write_bytes(const void* ptr, uint16_t size, bool reversed, void (*print)(uint8_t)) {
    const uint8_t* p = static_cast<const uint8_t*>(ptr);
    for (uint16_t i = 0; i < size; ++i)
        print(p[reversed ? size - 1 - i : i]);
}

} // namespace

void debug_printhex_uint4(uint8_t b) {
    print_hex_bits(b, 1);
}
void debug_printhex_uint8(uint8_t b) {
    print_hex_bits(b, 2);
}
void debug_printhex_uint16(uint16_t a) {
    print_hex_bits(a, 4);
}
void debug_printhex_uint32(uint32_t a) {
    print_hex_bits(a, 8);
}
void debug_printhex_uint64(uint64_t a) {
    print_hex_bits(a, 16);
}

// Prints arg[n-1] down to arg[0], so bytes stored lowest first come out highest first. An n of 0
// or less prints nothing.
void debug_printhex_n(uint8_t* arg, int n) {
    for (int i = n - 1; i >= 0; --i)
        debug_printhex_uint8(arg[i]);
}

void debug_printhex_char(char a) {
    debug_printhex_uint8(static_cast<uint8_t>(a));
}
void debug_printhex_unsigned_char(unsigned char a) {
    debug_printhex_uint8(a);
}
void debug_printhex_signed_char(signed char a) {
    debug_printhex_uint8(static_cast<uint8_t>(a));
}
void debug_printhex_unsigned_short(unsigned short a) {
    debug_printhex_uint16(a);
}
void debug_printhex_signed_short(signed short a) {
    debug_printhex_uint16(static_cast<uint16_t>(a));
}
void debug_printhex_unsigned_int(unsigned int a) {
    debug_printhex_uint32(a);
}
void debug_printhex_signed_int(signed int a) {
    debug_printhex_uint32(static_cast<uint32_t>(a));
}
// A long shows every digit of its width on this platform (16 where it has
// 64 bits), so no part of the value is dropped.
void debug_printhex_unsigned_long(unsigned long a) {
    // sizeof(long)*2 is one hex digit per nibble of a long.
    print_hex_bits(static_cast<uint64_t>(a), static_cast<int>(sizeof(long) * 2));
}
void debug_printhex_signed_long(signed long a) {
    debug_printhex_unsigned_long(static_cast<unsigned long>(a));
}
void debug_printhex_unsigned_long_long(unsigned long long a) {
    debug_printhex_uint64(a);
}
void debug_printhex_signed_long_long(signed long long a) {
    debug_printhex_uint64(static_cast<uint64_t>(a));
}

// Bytes in memory order, two digits each, with no separator between them.
void debug_writehex(const void* ptr, uint16_t size) {
    write_bytes(ptr, size, false, debug_printhex_uint8);
}

// The same, starting from the last byte.
void debug_writehex_reversed(const void* ptr, uint16_t size) {
    write_bytes(ptr, size, true, debug_printhex_uint8);
}

// --- bits

void debug_printbin_uint4(uint8_t b) {
    print_bin_bits(b, 4);
}
void debug_printbin_uint8(uint8_t b) {
    print_bin_bits(b, 8);
}
void debug_printbin_uint16(uint16_t a) {
    print_bin_bits(a, 16);
}
void debug_printbin_uint32(uint32_t a) {
    print_bin_bits(a, 32);
}
void debug_printbin_uint64(uint64_t a) {
    print_bin_bits(a, 64);
}

void debug_writebin(const void* ptr, uint16_t size) {
    // Eight binary digits per byte, in memory order.
    write_bytes(ptr, size, false, debug_printbin_uint8);
}

void debug_writebin_reversed(const void* ptr, uint16_t size) {
    write_bytes(ptr, size, true, debug_printbin_uint8);
}

// --- decimal

void debug_printdec_uint64(uint64_t a) {
    // Twenty places hold the longest value, 18446744073709551615. Digits fill from the end, and
    // the do-while makes 0 print as a single 0.
    char buf[20];
    int pos = 20;
    do {
        buf[--pos] = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    debug_write(buf + pos, 20 - pos);
}

namespace {

void printdec_int64(int64_t a) {
    if (a < 0) {
        debug_putchar('-');
        // Negated in unsigned arithmetic so that the smallest value works.
        debug_printdec_uint64(0 - static_cast<uint64_t>(a));
    } else {
        debug_printdec_uint64(static_cast<uint64_t>(a));
    }
}

} // namespace

void debug_printdec_signed_char(signed char a) {
    printdec_int64(a);
}
void debug_printdec_signed_short(signed short a) {
    printdec_int64(a);
}
void debug_printdec_signed_int(signed int a) {
    printdec_int64(a);
}
void debug_printdec_signed_long(signed long a) {
    // Widened to 64 bits, so every signed width shares one sign path.
    printdec_int64(a);
}
void debug_printdec_signed_long_long(signed long long a) {
    printdec_int64(a);
}
void debug_printdec_unsigned_char(unsigned char a) {
    debug_printdec_uint64(a);
}
void debug_printdec_unsigned_short(unsigned short a) {
    debug_printdec_uint64(a);
}
void debug_printdec_unsigned_int(unsigned int a) {
    debug_printdec_uint64(a);
}
void debug_printdec_unsigned_long(unsigned long a) {
    debug_printdec_uint64(a);
}
void debug_printdec_unsigned_long_long(unsigned long long a) {
    debug_printdec_uint64(a);
}
void debug_printdec_uint8(uint8_t a) {
    debug_printdec_uint64(a);
}
void debug_printdec_uint16(uint16_t a) {
    debug_printdec_uint64(a);
}
void debug_printdec_uint32(uint32_t a) {
    debug_printdec_uint64(a);
}

// --- floating point

namespace quelt {

uint64_t __DOUBLE_BITS(double a) {
    uint64_t bits;
    // Copies the bytes to read the double's bit pattern without converting its value.
    std::memcpy(&bits, &a, sizeof bits);
    return bits;
}

int __isnan(double a) {
    // With the sign masked off, anything above the all-ones exponent with a zero mantissa has a
    // nonzero mantissa, which makes it a NaN.
    return (__DOUBLE_BITS(a) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

int __isinf(double a) {
    // Only the all-ones exponent with a zero mantissa is an infinity, of either sign.
    return (__DOUBLE_BITS(a) & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull;
}

} // namespace quelt

void debug_printdec_double_prec(double a, int prec) {
    if (quelt::__isnan(a)) {
        debug_print("nan");
        return;
    }
    if (quelt::__isinf(a)) {
        // Infinities carry an explicit sign; NaN prints with none.
        debug_print(a < 0 ? "-inf" : "+inf");
        return;
    }
    if (a < 0) {
        debug_putchar('-');
        a = -a;
    }
    // A negative precision acts as 0. The value is then rounded to a whole number and followed by
    // a bare point, so 2.5 prints as 3.
    if (prec < 0)
        prec = 0;

    // The fraction is rounded to `prec` digits as a whole, so that a rounding
    // that reaches the next unit carries into the integer part. Past 18 digits
    // a double has nothing left to show; those places print as zeros.
    const int shown = prec > 18 ? 18 : prec;
    uint64_t scale = 1;
    for (int i = 0; i < shown; ++i)
        scale *= 10;

    // This literal rounds to 2^64 as a double, so every value below it fits the uint64_t cast
    // further down.
    if (a >= 18446744073709551615.0) {
        // Too large for the integer routine; the C library spells it out.
        char buf[400];
        // The largest double has 309 integer digits, which fits buf. At this size a double has no
        // fractional part, so the places after the point are all zeros.
        int n = std::snprintf(buf, sizeof buf, "%.0f", std::floor(a));
        debug_write(buf, n);
        debug_putchar('.');
        for (int i = 0; i < prec; ++i)
            debug_putchar('0');
        return;
    }

    double ipart = std::floor(a);
    uint64_t whole = static_cast<uint64_t>(ipart);
    // Adding 0.5 before truncating rounds to nearest. For 1.996 at precision 2: 0.996*100+0.5 is
    // about 100.1, frac 100 reaches scale, so frac becomes 0, whole becomes 2, and the output is
    // 2.00.
    double scaled = (a - ipart) * static_cast<double>(scale) + 0.5;
    uint64_t frac = static_cast<uint64_t>(scaled);
    if (frac >= scale) {
        frac -= scale;
        ++whole;
    }

    debug_printdec_uint64(whole);
    debug_putchar('.');
    char digits[18];
    // Filled from the right so leading zeros stay: frac 5 with 3 places prints 005.
    for (int i = shown - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    debug_write(digits, shown);
    // Places past the eighteenth print as zeros.
    for (int i = shown; i < prec; ++i)
        debug_putchar('0');
}

void debug_printdec_float_prec(float a, int prec) {
    // A float widens to a double exactly, so nothing changes before formatting.
    debug_printdec_double_prec(a, prec);
}

// --- pointers and dumps

void debug_printhex_ptr(const void* v) {
    // Always 16 hex digits, whatever the pointer width.
    debug_printhex_uint64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)));
}

void dprptr(const void* v) {
    debug_printhex_ptr(v);
}

void dprptrln(const void* v) {
    debug_printhex_ptr(v);
    debug_print_newline();
}

void debug_print_dump(const void* mem, uint16_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(mem);
    // One line per 8 bytes; a len of 0 prints nothing.
    for (size_t line = 0; line < len; line += 8) {
        size_t count = len - line < 8 ? len - line : 8;
        std::string s = "0x";
        // Each line starts with the address of its own first byte, as 0x and 16 hex digits, then a
        // colon.
        uint64_t addr = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p + line));
        for (int i = 15; i >= 0; --i)
            s += half2hex(static_cast<uint8_t>(addr >> (4 * i)));
        s += ':';
        for (size_t i = 0; i < 8; ++i) {
            if (i < count) {
                s += half2hex(static_cast<uint8_t>(p[line + i] >> 4));
                s += half2hex(p[line + i]);
                s += ' ';
            } else {
                // On a short last line, three spaces stand in for each missing byte so the
                // character column lines up.
                s += "   ";
            }
        }
        for (size_t i = 0; i < 8; ++i) {
            if (i < count)
                s += quelt_isprint(p[line + i]) ? static_cast<char>(p[line + i]) : '.';
            else
                s += ' ';
        }
        s += "\r\n";
        // The whole line goes out in one write.
        debug_write(s.data(), static_cast<int>(s.size()));
    }
}

// --- link tests

void debug_asmlink_test() {
    // Fixed text that shows the routine was reached.
    debug_print("ABCDE12345");
}
uint8_t debug_asmlink_ret8() {
    // The return functions give fixed patterns, so a caller can check that every byte of the
    // returned width arrives.
    return 0xFE;
}
uint16_t debug_asmlink_ret16() {
    return 0xFEDC;
}
uint32_t debug_asmlink_ret32() {
    return 0xFEDCBA98u;
}
uint64_t debug_asmlink_ret64() {
    return 0xFEDCBA9876543210ull;
}

namespace {

void arg8(uint8_t a) {
    // Each argument prints in hex followed by a colon: args8x2(1, 2) prints 01:02:.
    debug_printhex_uint8(a);
    debug_putchar(':');
}
void arg16(uint16_t a) {
    debug_printhex_uint16(a);
    debug_putchar(':');
}
void arg32(uint32_t a) {
    debug_printhex_uint32(a);
    debug_putchar(':');
}

} // namespace

void debug_asmlink_args8x1(uint8_t a) {
    arg8(a);
}
void debug_asmlink_args8x2(uint8_t a, uint8_t b) {
    arg8(a);
    arg8(b);
}
void debug_asmlink_args8x3(uint8_t a, uint8_t b, uint8_t c) {
    arg8(a);
    arg8(b);
    arg8(c);
}
void debug_asmlink_args8x4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    arg8(a);
    arg8(b);
    arg8(c);
    arg8(d);
}
void debug_asmlink_args16x1(uint16_t a) {
    arg16(a);
}
void debug_asmlink_args16x2(uint16_t a, uint16_t b) {
    arg16(a);
    arg16(b);
}
void debug_asmlink_args16x3(uint16_t a, uint16_t b, uint16_t c) {
    arg16(a);
    arg16(b);
    arg16(c);
}
void debug_asmlink_args16x4(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    arg16(a);
    arg16(b);
    arg16(c);
    arg16(d);
}
void debug_asmlink_args32x1(uint32_t a) {
    arg32(a);
}
void debug_asmlink_args32x2(uint32_t a, uint32_t b) {
    arg32(a);
    arg32(b);
}
void debug_asmlink_args32x3(uint32_t a, uint32_t b, uint32_t c) {
    arg32(a);
    arg32(b);
    arg32(c);
}
void debug_asmlink_args32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Arguments print in the order they are declared, so a swapped or lost one shows in the
    // output.
    arg32(a);
    arg32(b);
    arg32(c);
    arg32(d);
}
