// The writer's number text reads its candidates back with from_chars; the
// text must be the one that reading back with the C-locale strtod chooses:
// the shortest %g form of 6 to 17 significant digits that gives the same
// double, "+" removed from the exponent.
#include <doctest/doctest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vyrn/vtree/json.h>

namespace {

// Tries precisions 6 to 17 in order and keeps the first %g text that strtod reads back to exactly
// d; at 17 it stops whatever the result, since 17 significant digits always identify a double. The
// copy then drops '+', so "1e+22" becomes "1e22". Example: 0.1 at precision 6 gives "0.1", which
// reads back exactly.
std::string number_text_by_strtod(double d) {
    char buf[64];
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof(buf), "%.*g", precision, d);
        if (precision == 17 || std::strtod(buf, nullptr) == d)
            break;
    }
    std::string text;
    for (const char* p = buf; *p; ++p)
        if (*p != '+')
            text += *p;
    return text;
}

double from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace

TEST_CASE("number text is the shortest %g form that reads back, as strtod reads it") {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  0.1,
                                  1e22,
                                  1e23,
                                  123456.5,
                                  1234567.0,
                                  0.0001,
                                  0.00001,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::nextafter(DBL_MIN, 0.0),
                                  9007199254740993.0,
                                  1.0 / 3.0,
                                  2.0 / 3.0};
    // Powers of two from the smallest subnormal to 2^1023 in steps of 7, each with its neighbours
    // below and above, exercise the binade edges where the digit count changes.
    for (int e = -1074; e <= 1023; e += 7) {
        const double p = std::ldexp(1.0, e);
        values.push_back(p);
        values.push_back(std::nextafter(p, 0.0));
        values.push_back(std::nextafter(p, HUGE_VAL));
    }
    // From 1e-320, which is subnormal, up to 1e308; strtod gives the nearest double to each
    // decimal power.
    for (int e = -320; e <= 308; ++e)
        values.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
    // A fixed seed makes any failing value reproducible. Random bit patterns can be NaN or
    // infinity, which the loop below skips.
    std::mt19937_64 gen(99);
    for (int i = 0; i < 6000; ++i) {
        values.push_back(from_bits(gen()));
        values.push_back(double(int64_t(gen() % 2000001) - 1000000) * 1e-4); // table corrections
        values.push_back(double(gen() % 100000) / double(1 + gen() % 1000));
    }
    // The C locale makes strtod and snprintf use '.' as the decimal point, matching the expected
    // text.
    std::setlocale(LC_NUMERIC, "C");
    for (double d : values) {
        if (std::isnan(d) || std::isinf(d))
            continue;
        CAPTURE(d);
        CHECK(vyrn::json::number_text(d) == number_text_by_strtod(d));
    }
}
