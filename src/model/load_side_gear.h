// The feedback-pulse electronic gear of a drive run with an external
// load-side encoder (fully closed loop): the denominator PE05 over the fixed
// numerator 200, and the second-stage denominator PE35 that takes up what
// PE05 cannot hold.
#pragma once

#include <QString>

struct LoadSideGear {
    double first_denominator = 0.0; // 200 / gain, before any halving
    double denominator = 0.0;       // after the halving
    int multiplier = 1;             // 2 to the number of halvings
    QString pe05;                   // the denominator rounded, 'g' 6
    QString pe35;                   // the multiplier, 'g' 6
};

// Works out the gear for gain = load-encoder pulses per unit / drive pulses
// per unit: the denominator 200 / gain is halved, and the multiplier doubled,
// while it is above 65536 (so PE05 may be exactly 65536). A NaN gain gives
// PE05 "nan" and PE35 "1".
//
// Throws std::runtime_error when the gain is 0 (no finite denominator) or so
// small that the multiplier would leave the range of a signed 32-bit integer.
LoadSideGear load_side_gear(double gain);
