/*
 * Tests the routines that write integers and floating-point values into a caller's buffer and
 * return a pointer to the NUL they end the text with. The run helper makes each call, checks that
 * the returned end points at a NUL and keeps the text before it. Integer rows cover bases 2 to 36,
 * the extreme 64-bit values and rejected bases. Floating rows cover fixed precision, automatic
 * precision, rounding near halfway, infinities and NaN, each checked through both the double and
 * long double entry points. A last case compares magnitudes from 2^63 up with snprintf's %f text
 * and bounds their length by VYRN_FTOA_ROOM.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>

#include <vyrn/util/vyrn_numconvert.h>

namespace {

// The 80-byte buffer holds every row here, the longest being the 25 characters of
// "1000000000000000000.00000"; the returned string is [buf, end), so the NUL is left out.
template <typename F> std::string run(F f) {
    char buf[80];
    char* end = f(buf);
    CHECK(*end == '\0');
    return std::string(buf, end);
}

} // namespace

TEST_CASE("integer conversion") {
    struct Row {
        bool is_signed;
        int64_t s;
        uint64_t u;
        uint8_t base;
        const char* text;
    };
    // is_signed picks __vyrn_itoa with s or __vyrn_utoa with u, and the other field is ignored.
    // Bases 1, 37 and 0 lie outside 2..36 and expect empty text. The INT64_MIN row needs the
    // magnitude 9223372036854775808, which has no positive int64_t value.
    const Row rows[] = {
        {true, -255, 0, 16, "-ff"},
        {false, 0, 255, 16, "ff"},
        {false, 0, 35, 36, "z"},
        {true, 0, 0, 10, "0"},
        {true, INT64_MIN, 0, 10, "-9223372036854775808"},
        {false, 0, UINT64_MAX, 10, "18446744073709551615"},
        {true, 5, 0, 1, ""},
        {true, 5, 0, 37, ""},
        {false, 0, 5, 0, ""},
        {true, -5, 0, 2, "-101"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        std::string got = r.is_signed ? run([&](char* b) { return __vyrn_itoa(r.s, b, r.base); })
                                      : run([&](char* b) { return __vyrn_utoa(r.u, b, r.base); });
        CHECK(got == r.text);
    }

    // An invalid base returns the buffer itself.
    char buf[4] = "xyz";
    // On a rejected base the call returns buf itself and writes a NUL at buf[0], so "xyz" reads
    // back as empty text.
    CHECK(__vyrn_itoa(5, buf, 37) == buf);
    CHECK(buf[0] == '\0');
}

TEST_CASE("floating-point conversion") {
    // Precision -1 picks the decimals from the magnitude so that six significant digits show: 0.5
    // gives "0.500000", 10.0 gives "10.0000", and 123456.7 gives "123456" with no point; 0.9999996
    // keeps its six decimals after it rounds up to "1.000000".
    const int8_t AUTO = -1;
    // Each value is written as a double literal and widened to long double:
    // that is what the halfway rows depend on.
    struct Row {
        double value;
        int8_t precision;
        const char* text;
    };
    // At precision 0 the fraction is dropped (2.7 and 2.5 both give "2"). 0.125 is exact in binary
    // and rounds up to "0.13", while the doubles for 2.675 and 1.005 lie just below the halfway
    // point and round down. Precision 20 yields only 14 decimals. -0.0 loses its sign but
    // -0.000001 keeps it.
    const Row rows[] = {
        {3.14159265, 5, "3.14159"},
        {-1.5, 5, "-1.50000"},
        {9.999999, 5, "10.00000"},
        {0.0000051, 5, "0.00001"},
        {0.0000049, 5, "0.00000"},
        {-0.000001, 5, "-0.00000"},
        {-0.0, 5, "0.00000"},
        {2.7, 0, "2"},
        {2.5, 0, "2"},
        {0.5, AUTO, "0.500000"},
        {10.0, AUTO, "10.0000"},
        {100.0, AUTO, "100.000"},
        {12.3456789, AUTO, "12.3457"},
        {1234.5678, AUTO, "1234.57"},
        {99999.9, AUTO, "99999.9"},
        {123456.7, AUTO, "123456"},
        {0.9999996, AUTO, "1.000000"},
        {0.125, 2, "0.13"},
        {2.675, 2, "2.67"},
        {1.005, 2, "1.00"},
        {1.0, 20, "1.00000000000000"},
        {1e18, 5, "1000000000000000000.00000"},
        {std::numeric_limits<double>::infinity(), 3, "+inf"},
        {-std::numeric_limits<double>::infinity(), 3, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        CHECK(run([&](char* b) { return __vyrn_dtoa(r.value, b, r.precision); }) == r.text);
        // The long double entry point gives the same text for the widened value.
        CHECK(run([&](char* b) {
                  return __vyrn_ldtoa(static_cast<long double>(r.value), b, r.precision);
              }) == r.text);
    }

    // The float entry point takes the same precision and writes the same forms for finite values,
    // infinity and NaN.
    CHECK(run([](char* b) { return __vyrn_ftoa(1.5f, b, 5); }) == "1.50000");
    CHECK(run([](char* b) { return __vyrn_ftoa(-INFINITY, b, 5); }) == "-inf");
    CHECK(run([](char* b) { return __vyrn_ftoa(NAN, b, 5); }) == "nan");
}

TEST_CASE("magnitudes from 2^63 on are written exactly, as printf writes them") {
    const double two63 = 9223372036854775808.0;
    const double values[] = {two63,
                             -two63,
                             1e19,
                             -1e19,
                             1.8446744073709552e19,
                             1e300,
                             -1e300,
                             1e308,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max()};
    for (double v : values) {
        for (int8_t precision : {int8_t(0), int8_t(5), int8_t(14)}) {
            char expected[400];
            // %f writes every integer digit of the value, up to 309 of them for the largest
            // double, so the expected buffer is sized at 400.
            std::snprintf(expected, sizeof expected, "%.*f", int(precision), v);
            CAPTURE(expected);
            char buf[VYRN_FTOA_ROOM];
            char* end = __vyrn_dtoa(v, buf, precision);
            // The text must also leave room for the NUL inside a buffer of VYRN_FTOA_ROOM bytes.
            CHECK(end - buf < VYRN_FTOA_ROOM);
            CHECK(std::string(buf, end) == expected);
        }
    }
    // The long double entry point: an odd integer above 2^63 is not rounded
    // to its even neighbour, and beyond the largest double there is no text
    // of the bounded length.
    char buf[VYRN_FTOA_ROOM];
    // Only a long double with at least 64 significand bits holds 2^63 + 1 exactly; with fewer the
    // literal itself would already be rounded.
    if (std::numeric_limits<long double>::digits >= 64)
        CHECK(std::string(buf, __vyrn_ldtoa(9223372036854775809.0L, buf, 5)) ==
              "9223372036854775809.00000");
    // Only when long double reaches beyond double's range is there a finite value too long to
    // write, and it comes out as "-inf".
    if (std::numeric_limits<long double>::max() > std::numeric_limits<double>::max())
        CHECK(std::string(buf, __vyrn_ldtoa(-std::numeric_limits<long double>::max(), buf, 5)) ==
              "-inf");
}
