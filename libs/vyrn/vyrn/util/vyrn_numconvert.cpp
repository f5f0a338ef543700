#include "vyrn/util/vyrn_numconvert.h"

#include <cmath>

namespace {

// Entry i is the double nearest to 0.5e-i, widened without change: halfway
// cases round by these stored values, not by the exact decimal ones.
const long double rounders[VYRN_MAX_PRECISION + 1] = {
    0.5,           0.05,           0.005,           0.0005,           0.00005,
    0.000005,      0.0000005,      0.00000005,      0.000000005,      0.0000000005,
    0.00000000005, 0.000000000005, 0.0000000000005, 0.00000000000005, 0.000000000000005,
};

char* write_reversed_digits(uint64_t mag, char* start, uint8_t base) {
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
    if (precision != 0)
        f += rounders[precision];

    // Magnitudes of 2^63 and above have no defined split; keep the text
    // within the buffer bound by saturating.
    // The fraction of a saturated magnitude is not a fraction (it can be
    // 1e300), and turning its digits into int would be undefined: write zeros.
    int64_t ipart;
    long double frac;
    if (f >= 9223372036854775807.0L) {
        ipart = INT64_MAX;
        frac = 0;
    } else {
        ipart = static_cast<int64_t>(f);
        frac = f - static_cast<long double>(ipart);
    }
    if (frac < 0)
        frac = 0;

    p = write_reversed_digits(static_cast<uint64_t>(ipart), p, 10);
    if (precision != 0) {
        *p++ = '.';
        for (int i = 0; i < precision; ++i) {
            frac *= 10;
            int d = static_cast<int>(frac);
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
