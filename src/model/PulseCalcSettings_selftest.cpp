/*
 * Checks the pulse ratios of default gear settings with the 8388608-pulse sensor.
 */
#include <doctest/doctest.h>

#include "PulseCalcSettings.h"

TEST_CASE("PulseCalcSettings") {
    PulseCalcSettings s;
    s.fully_closed_sensor = "renishaw_8388608";
    CHECK(s.drive_pulses_per_round() == 4194304);
    CHECK(s.load_div_servo_gain() == 2.0);
    CHECK(s.load_pulses_per_unit() == 8388608.0 / 360.0);
}
