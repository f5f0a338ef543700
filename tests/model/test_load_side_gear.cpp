/*
 * Checks load_side_gear, which turns a load-to-servo gain into the PE05 and PE35 texts. The first
 * denominator is 200 / gain; it is halved while above 65536 as the multiplier doubles, then
 * rounded away from zero. A zero gain, or one needing more than 30 halvings, throws runtime_error
 * instead.
 */
#include <doctest/doctest.h>

#include "model/load_side_gear.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

TEST_CASE("load-side gear: the denominator halves above 65536, the multiplier doubles") {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        double gain;
        const char* pe05;
        const char* pe35;
    };
    // Gain 200 / 2^46 gives a first denominator of 2^46, and 30 halvings reach 2^16 = 65536 with
    // multiplier 2^30, printed as 1.07374e+09.
    const Row rows[] = {
        // 200000 encoder pulses per unit, 0.5 motor revolutions per unit
        {"200000 / 2097152", 200000.0 / 2097152.0, "2097", "1"},
        {"first denominator exactly 65536", 200.0 / 65536.0, "65536", "1"},
        {"a little above 65536: one halving", 200.0 / 65536.5, "32768", "2"},
        {"denominator 0.5 rounds away from zero", 400.0, "1", "1"},
        {"30 halvings: the largest multiplier", 200.0 / std::ldexp(1.0, 46), "65536",
         "1.07374e+09"},
        {"NaN leaves the loop at once", nan, "nan", "1"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        const LoadSideGear g = load_side_gear(r.gain);
        CHECK(g.pe05.toStdString() == r.pe05);
        CHECK(g.pe35.toStdString() == r.pe35);
    }
    CHECK(load_side_gear(200.0 / 65536.5).first_denominator == doctest::Approx(65536.5));
}

TEST_CASE("load-side gear: a zero or vanishing gain fails instead of hanging") {
    struct Row {
        const char* what;
        double gain;
        const char* message;
    };
    // 1.5 × 2^46 halved 30 times is 98304, still above 65536, so it would take a 31st halving.
    // denorm_min makes 200 / gain infinite.
    const Row rows[] = {
        {"zero", 0.0, "load_div_servo_gain is 0"},
        {"negative zero", -0.0, "load_div_servo_gain is 0"},
        {"31 halvings needed", 200.0 / std::ldexp(1.5, 46), "leaves the 32-bit range"},
        {"1e-12", 1e-12, "leaves the 32-bit range"},
        {"subnormal: the denominator is infinite", std::numeric_limits<double>::denorm_min(),
         "leaves the 32-bit range"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        std::string message;
        try {
            (void)load_side_gear(r.gain);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        CHECK(message.find(r.message) != std::string::npos);
    }
}
