#include <vyrn/util/vyrn_numconvert.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Entry i is the double nearest to 0.5e-i, widened without change: halfway
// cases round by these stored values, not by the exact decimal ones.
const long double rounders[VYRN_MAX_PRECISION + 1] = {
    0.5,           0.05,           0.005,           0.0005,           0.00005,
    0.000005,      0.0000005,      0.00000005,      0.000000005,      0.0000000005,
    0.00000000005, 0.000000000005, 0.0000000000005, 0.00000000000005, 0.000000000000005,
};

// "00" to "99": decimal digits two at a time.
const char two_digits[201] = "00010203040506070809101112131415161718192021222324"
                             "25262728293031323334353637383940414243444546474849"
                             "50515253545556575859606162636465666768697071727374"
                             "75767778798081828384858687888990919293949596979899";

// Decimal numbers are the common case: a division by the constant 100 is a
// multiplication, where the general loop below divides by a run-time base.
char* write_decimal(uint64_t mag, char* start) {
    char digits[20];
    char* const last = digits + sizeof(digits);
    char* d = last;
    while (mag >= 100) {
        const auto pair = static_cast<unsigned>(mag % 100);
        mag /= 100;
        d -= 2;
        d[0] = two_digits[2 * pair];
        d[1] = two_digits[2 * pair + 1];
    }
    if (mag >= 10) {
        d -= 2;
        d[0] = two_digits[2 * mag];
        d[1] = two_digits[2 * mag + 1];
    } else {
        *--d = static_cast<char>('0' + mag);
    }
    const auto n = static_cast<size_t>(last - d);
    std::memcpy(start, d, n);
    start[n] = '\0';
    return start + n;
}

// The integer part of x, for 0 <= x < 2^63. A long double to integer
// conversion switches the x87 unit's rounding mode twice, which stalls it.
// Below 2^53 the double nearest to x is at most one above the integer part,
// which one comparison tells. The result is the conversion's, exactly.
uint64_t integer_part(long double x) {
    if (x >= 9007199254740992.0L) // 2^53
        return static_cast<uint64_t>(x);
    auto n = static_cast<uint64_t>(static_cast<double>(x));
    if (static_cast<long double>(n) > x)
        --n;
    return n;
}

// The first `count` decimals of frac (0 <= frac < 1) as the loop "times ten,
// take the integer part, subtract it" gives them, when frac is a multiple of
// 2^-60: then every product is exact in the long double too (it has at most
// 64 significant bits), and the loop runs on the integer frac * 2^60 with
// the same digits.
char* write_fraction_fixed(long double frac, int count, char* p) {
    constexpr long double two30 = 1073741824.0L;
    constexpr uint64_t mask = (uint64_t(1) << 60) - 1;
    // frac * 2^60 in two halves of 30 bits, each exact in a double.
    const long double scaled = frac * two30;
    const uint64_t high = integer_part(scaled);
    const uint64_t low = integer_part((scaled - static_cast<long double>(high)) * two30);
    uint64_t fixed = high << 30 | low;
    for (int i = 0; i < count; ++i) {
        fixed *= 10;
        *p++ = static_cast<char>('0' + (fixed >> 60));
        fixed &= mask;
    }
    return p;
}

constexpr long double two63 = 9223372036854775808.0L;

// The decimal digits of an integral x with 2^63 <= x <= the largest double,
// exactly: x = m * 2^e with a 64-bit m and e >= 0, doubled e times in limbs
// of nine decimal digits each.
char* write_large_integer(long double x, char* p) {
    int exponent = 0;
    const long double fraction = std::frexp(x, &exponent); // x = fraction * 2^exponent
    auto m = static_cast<uint64_t>(std::ldexp(fraction, 64));
    int e = exponent - 64;
    if (e < 0) { // a long double narrower than 64 bits: m is still exact
        m >>= -e;
        e = 0;
    }
    constexpr uint32_t base = 1000000000;
    uint32_t limbs[40]; // 360 digits, least significant limb first
    int n = 0;
    do {
        limbs[n++] = static_cast<uint32_t>(m % base);
        m /= base;
    } while (m != 0);
    while (e > 0) {
        const int step = e < 29 ? e : 29; // a limb times 2^29 fits in 64 bits
        e -= step;
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t v = (static_cast<uint64_t>(limbs[i]) << step) + carry;
            limbs[i] = static_cast<uint32_t>(v % base);
            carry = v / base;
        }
        while (carry != 0) {
            limbs[n++] = static_cast<uint32_t>(carry % base);
            carry /= base;
        }
    }
    p = write_decimal(limbs[n - 1], p);
    for (int i = n - 2; i >= 0; --i) {
        uint32_t v = limbs[i];
        for (int d = 8; d >= 0; --d) {
            p[d] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        p += 9;
    }
    *p = '\0';
    return p;
}

char* write_reversed_digits(uint64_t mag, char* start, uint8_t base) {
    if (base == 10)
        return write_decimal(mag, start);
    char* p = start;
    do {
        unsigned d = static_cast<unsigned>(mag % base);
        *p++ = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        mag /= base;
    } while (mag != 0);
    for (char *a = start, *b = p - 1; a < b; ++a, --b) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    *p = '\0';
    return p;
}

} // namespace

char* __vyrn_itoa(int64_t num, char* buf, uint8_t base) {
    buf[0] = '\0';
    if (base < 2 || base > 36)
        return buf;
    char* p = buf;
    uint64_t mag = static_cast<uint64_t>(num);
    if (num < 0) {
        *p++ = '-';
        mag = 0 - mag; // also right for -2^63
    }
    return write_reversed_digits(mag, p, base);
}

char* __vyrn_utoa(uint64_t num, char* buf, uint8_t base) {
    buf[0] = '\0';
    if (base < 2 || base > 36)
        return buf;
    return write_reversed_digits(num, buf, base);
}

char* __vyrn_return_inf(char* buf, bool neg) {
    const char* text = neg ? "-inf" : "+inf";
    char* p = buf;
    while (*text)
        *p++ = *text++;
    *p = '\0';
    return p;
}

char* __vyrn_return_nan(char* buf) {
    buf[0] = 'n';
    buf[1] = 'a';
    buf[2] = 'n';
    buf[3] = '\0';
    return buf + 3;
}

char* __vyrn_ldtoa(long double f, char* buf, int8_t precision) {
    if (std::isinf(f))
        return __vyrn_return_inf(buf, f < 0);
    if (std::isnan(f))
        return __vyrn_return_nan(buf);
    if (precision > VYRN_MAX_PRECISION)
        precision = VYRN_MAX_PRECISION;

    char* p = buf;
    if (f < 0) {
        *p++ = '-';
        f = -f;
    }
    if (precision < 0) {
        if (f < 1.0L)
            precision = 6;
        else if (f < 10.0L)
            precision = 5;
        else if (f < 100.0L)
            precision = 4;
        else if (f < 1000.0L)
            precision = 3;
        else if (f < 10000.0L)
            precision = 2;
        else if (f < 100000.0L)
            precision = 1;
        else
            precision = 0;
    }
    // From 2^63 on every value is an integer (a long double has at most 64
    // significant bits), so there is nothing to round; adding a rounder there
    // could only move an odd integer to its even neighbour.
    if (precision != 0 && f < two63)
        f += rounders[precision];
    if (f >= two63) {
        if (f > static_cast<long double>(DBL_MAX))
            return __vyrn_return_inf(buf, p != buf);
        p = write_large_integer(f, p);
        if (precision != 0) {
            *p++ = '.';
            for (int i = 0; i < precision; ++i)
                *p++ = '0';
        }
        *p = '\0';
        return p;
    }

    const auto ipart = static_cast<int64_t>(integer_part(f));
    long double frac = f - static_cast<long double>(ipart);
    if (frac < 0)
        frac = 0;

    p = write_reversed_digits(static_cast<uint64_t>(ipart), p, 10);
    if (precision != 0) {
        *p++ = '.';
        // From 8 on, the fraction of f is a multiple of 2^-60 (f has 64
        // significant bits at most).
        if (LDBL_MANT_DIG <= 64 && f >= 8) {
            p = write_fraction_fixed(frac, precision, p);
            *p = '\0';
            return p;
        }
        for (int i = 0; i < precision; ++i) {
            frac *= 10;
            int d = static_cast<int>(integer_part(frac));
            if (d > 9)
                d = 9;
            *p++ = static_cast<char>('0' + d);
            frac -= d;
        }
        *p = '\0';
    }
    return p;
}

char* __vyrn_dtoa(double f, char* buf, int8_t precision) {
    if (std::isinf(f))
        return __vyrn_return_inf(buf, f < 0);
    if (std::isnan(f))
        return __vyrn_return_nan(buf);
    return __vyrn_ldtoa(static_cast<long double>(f), buf, precision);
}

char* __vyrn_ftoa(float f, char* buf, int8_t precision) {
    if (std::isinf(f))
        return __vyrn_return_inf(buf, f < 0);
    if (std::isnan(f))
        return __vyrn_return_nan(buf);
    return __vyrn_ldtoa(static_cast<long double>(f), buf, precision);
}
